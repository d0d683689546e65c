#include "firewall/counters.h"

#include <algorithm>
#include <array>

#include "common/text.h"

namespace kelvaro {
namespace {

// "12 3456 MARK all -- * * 10.200.0.5 0.0.0.0/0 MARK set 0x426c"
enum Column { kBytes = 1, kTarget = 2, kSource = 7, kDestination = 8, kMark = 11, kColumns };
using Row = std::array<std::string_view, kColumns>;

// None for a line with more or fewer words. It runs two thousand times a second, so it allocates nothing.
std::optional<Row> row_of(std::string_view line) {
    Row row;
    const char* next = line.data();
    const char* const end = next + line.size();
    for (auto& word : row) {
        while (next != end && *next == ' ') ++next;
        const char* const start = next;
        while (next != end && *next != ' ') ++next;
        if (next == start) return std::nullopt;
        word = {start, static_cast<std::size_t>(next - start)};
    }
    if (!trim({next, static_cast<std::size_t>(end - next)}).empty()) return std::nullopt;
    return row;
}

std::uint64_t key_of(Ipv4 ip, std::uint32_t mark) { return std::uint64_t{ip.value()} << 32 | mark; }

}  // namespace

Counters::Counters(std::string_view download_listing, std::string_view upload_listing)
    : download_(read(download_listing, kDestination)), upload_(read(upload_listing, kSource)) {}

Counters::Readings Counters::read(std::string_view listing, std::size_t address_column) {
    Readings readings;
    for (const auto line : split_lines(listing)) {
        const auto row = row_of(line);
        if (!row || (*row)[kTarget] != "MARK" || !starts_with((*row)[kMark], "0x")) continue;
        const auto bytes = parse_number<std::uint64_t>((*row)[kBytes]);
        const auto ip = Ipv4::parse((*row)[address_column]);
        const auto mark = parse_number<std::uint32_t>((*row)[kMark].substr(2), 16);
        if (bytes && ip && mark) readings.emplace_back(key_of(*ip, *mark), *bytes);
    }
    std::sort(readings.begin(), readings.end());
    return readings;
}

std::optional<std::uint64_t> Counters::find(const Readings& readings, Ipv4 ip, std::uint32_t mark) {
    const std::uint64_t key = key_of(ip, mark);
    const auto found = std::lower_bound(readings.begin(), readings.end(), Reading(key, 0));
    if (found == readings.end() || found->first != key) return std::nullopt;
    return found->second;
}

}  // namespace kelvaro
