#include "admin/login_throttle.h"

#include <algorithm>

namespace kelvaro {
namespace {

using std::chrono::seconds;

// Enough for a few typing errors.
constexpr int kFreeFailures = 3;
constexpr seconds kFirstWait(5);
constexpr seconds kLongestWait(60);
// Addresses on the guests' LAN are many and change hands, so one that has been quiet this long starts afresh.
constexpr seconds kRemembered(15 * 60);
// Only the failures of the last quarter of an hour are kept, so an honest site never comes near this. A guest can make
// up MAC addresses without end, though, so a full table of stations counts a newcomer by its address alone.
constexpr std::size_t kMostStations = 1024;

// After the given number of failures.
seconds wait_after(int failures) {
    if (failures <= kFreeFailures) return seconds(0);
    const int doublings = std::min(failures - kFreeFailures - 1, 4);
    return std::min(kFirstWait * (1 << doublings), kLongestWait);
}

template <typename Failures>
bool waits(const Failures& failures, Instant now) {
    return failures.count > 0 && now < failures.last + wait_after(failures.count);
}

// The entry of the key, made if need be. None when the table is full of entries that still wait: forgetting one would
// let its station guess again at once, so a newcomer is not checked until one of them has waited its time.
template <typename Table, typename Key>
typename Table::mapped_type* entry_of(Table& table, const Key& key, std::size_t most_entries, Instant now) {
    for (auto entry = table.begin(); entry != table.end();) {
        entry = now - entry->second.last > kRemembered ? table.erase(entry) : std::next(entry);
    }
    if (const auto found = table.find(key); found != table.end()) return &found->second;
    if (table.size() >= most_entries) {
        auto quietest = table.end();
        for (auto entry = table.begin(); entry != table.end(); ++entry) {
            if (waits(entry->second, now)) continue;
            if (quietest == table.end() || entry->second.last < quietest->second.last) quietest = entry;
        }
        if (quietest == table.end()) return nullptr;
        table.erase(quietest);
    }
    return &table[key];
}

}  // namespace

bool LoginThrottle::admit(Ipv4 address, const std::optional<Mac>& station) {
    const Instant now = clock_.now();
    auto tables = failures_.lock();
    Failures* const by_address = entry_of(tables->addresses, address, most_addresses_, now);
    if (!by_address) return false;
    Failures* const by_station = station ? entry_of(tables->stations, station->octets(), kMostStations, now) : nullptr;
    if (waits(*by_address, now) || (by_station && waits(*by_station, now))) return false;

    // A station's own failures make it wait as a station. They count against its address only when another station
    // failed there before, so that an office behind one address is not shut out by one of its own. A station that
    // found no room counts as none.
    const std::optional<Mac> counted = by_station ? station : std::nullopt;
    if (!counted || by_address->count == 0 || by_address->station != counted) by_address->count += 1;
    by_address->last = now;
    by_address->station = counted;
    if (by_station) {
        by_station->count += 1;
        by_station->last = now;
    }
    return true;
}

void LoginThrottle::succeeded(Ipv4 address, const std::optional<Mac>& station) {
    auto tables = failures_.lock();
    tables->addresses.erase(address);
    if (station) tables->stations.erase(station->octets());
}

}  // namespace kelvaro
