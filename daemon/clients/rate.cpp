#include "clients/rate.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "common/text.h"

namespace kelvaro {
namespace {

constexpr std::pair<std::string_view, std::uint64_t> kBitsPerUnit[] = {
    {"", 1},
    {"bit", 1},
    {"kbit", 1'000},
    {"mbit", 1'000'000},
    {"gbit", 1'000'000'000},
    {"kibit", 1 << 10},
    {"mibit", 1 << 20},
    {"gibit", 1 << 30},
};

// 0 for a text that is no rate.
std::uint64_t bits_per_second(std::string_view text) {
    const auto number = text.substr(0, text.find_first_not_of("0123456789."));
    const auto unit = text.substr(number.size());
    const auto whole = number.substr(0, number.find('.'));
    const auto fraction = number.substr(std::min(number.size(), whole.size() + 1));
    const auto units = parse_number<std::uint32_t>(whole);
    if (!units || !str_is_digits(fraction)) return 0;

    for (auto [name, scale] : kBitsPerUnit) {
        if (!equals_ignoring_case(unit, name)) continue;
        std::uint64_t bits = *units * scale;
        for (const char digit : fraction) {
            scale /= 10;
            bits += static_cast<unsigned>(digit - '0') * scale;
        }
        return bits;
    }
    return 0;
}

}  // namespace

Rate::Rate(std::string text) : text_(std::move(text)), bits_per_second_(bits_per_second(text_)) {}

}  // namespace kelvaro
