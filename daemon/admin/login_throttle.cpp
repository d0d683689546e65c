#include "admin/login_throttle.h"

#include <algorithm>

namespace kelvaro {
namespace {

using std::chrono::seconds;

// Enough for a few typing errors.
constexpr int kFreeFailures = 3;
constexpr seconds kFirstWait(5);
constexpr seconds kLongestWait(60);
// Addresses on the guests' LAN are many and change hands, so an address that has been quiet this long starts afresh.
constexpr seconds kRemembered(15 * 60);
constexpr std::size_t kMostAddresses = 1024;

// After the given number of failures.
seconds wait_after(int failures) {
    if (failures <= kFreeFailures) return seconds(0);
    const int doublings = std::min(failures - kFreeFailures - 1, 4);
    return std::min(kFirstWait * (1 << doublings), kLongestWait);
}

}  // namespace

bool LoginThrottle::admit(Ipv4 address) {
    const Instant now = clock_.now();
    auto table = failures_.lock();
    forget_the_quiet(*table, now);
    Failures& failures = (*table)[address];
    if (failures.count > 0 && now < failures.last + wait_after(failures.count)) return false;
    failures.count += 1;
    failures.last = now;
    return true;
}

void LoginThrottle::succeeded(Ipv4 address) { failures_.lock()->erase(address); }

void LoginThrottle::forget_the_quiet(Table& table, Instant now) const {
    for (auto entry = table.begin(); entry != table.end();) {
        entry = now - entry->second.last > kRemembered ? table.erase(entry) : std::next(entry);
    }
    // Full of strangers: the one quiet for longest makes room.
    if (table.size() >= kMostAddresses) {
        table.erase(std::min_element(table.begin(), table.end(),
                                     [](const auto& a, const auto& b) { return a.second.last < b.second.last; }));
    }
}

}  // namespace kelvaro
