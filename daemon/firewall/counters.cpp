#include "firewall/counters.h"

#include <algorithm>
#include <array>

#include "common/text.h"

namespace kelvaro {
namespace {

// "12 3456 MARK all -- * * 10.200.0.5 0.0.0.0/0 MARK set 0x426c", and a rule by source has "MAC 02:aa:bb:cc:00:01"
// before its "MARK".
enum Column { kBytes = 1, kTarget = 2, kSource = 7, kDestination = 8, kOptions = 9, kMostColumns = 14 };
constexpr std::size_t kPlainColumns = 12;

struct Row {
    std::array<std::string_view, kMostColumns> words;
    std::size_t size = 0;
};

// None for a line with more words than fit. It runs two thousand times a second, so it allocates nothing.
std::optional<Row> row_of(std::string_view line) {
    Row row;
    const char* next = line.data();
    const char* const end = next + line.size();
    while (true) {
        while (next != end && *next == ' ') ++next;
        if (next == end) return row;
        if (row.size == row.words.size()) return std::nullopt;
        const char* const start = next;
        while (next != end && *next != ' ') ++next;
        row.words[row.size++] = {start, static_cast<std::size_t>(next - start)};
    }
}

// The hexadecimal digits of the mark of one of our MARK rules, which match nothing but the address and, by source,
// the station.
std::optional<std::string_view> mark_of(const Row& row) {
    const auto& words = row.words;
    const bool by_station = row.size == kMostColumns && words[kOptions] == "MAC";
    if (row.size != kPlainColumns && !by_station) return std::nullopt;
    const std::size_t marking = by_station ? kOptions + 2 : kOptions;
    if (words[kTarget] != "MARK" || words[marking] != "MARK" || words[marking + 1] != "set") return std::nullopt;
    if (!starts_with(words[marking + 2], "0x")) return std::nullopt;
    return words[marking + 2].substr(2);
}

std::uint64_t key_of(Ipv4 ip, std::uint32_t mark) { return std::uint64_t{ip.value()} << 32 | mark; }

}  // namespace

Counters::Counters(std::string_view download_listing, std::string_view upload_listing)
    : download_(read(download_listing, kDestination)), upload_(read(upload_listing, kSource)) {}

Counters::Readings Counters::read(std::string_view listing, std::size_t address_column) {
    Readings readings;
    for (const auto line : split_lines(listing)) {
        const auto row = row_of(line);
        const auto mark_text = row ? mark_of(*row) : std::nullopt;
        if (!mark_text) continue;
        const auto bytes = parse_number<std::uint64_t>(row->words[kBytes]);
        const auto ip = Ipv4::parse(row->words[address_column]);
        const auto mark = parse_number<std::uint32_t>(*mark_text, 16);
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
