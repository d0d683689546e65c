#include "clients/client.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace kelvaro {
namespace {

std::uint64_t count(std::uint64_t counter, std::uint64_t& base, std::uint64_t& total) {
    // A counter that went back was zeroed, or its rule replaced: all that it shows is new.
    if (counter < total - base) base = total;
    const std::uint64_t before = std::exchange(total, base + counter);
    return total - before;
}

}  // namespace

bool Client::used_up() const {
    return (!unlimited_quota() && bytes_used() >= quota) || (!unlimited_time && time_left <= 0);
}

std::optional<std::uint64_t> Client::bytes_left() const {
    if (unlimited_quota()) return std::nullopt;
    return quota - std::min(quota, bytes_used());
}

bool Client::near_quota() const {
    const std::uint64_t bytes_per_second = (down_speed.kbit() + up_speed.kbit()) * 128;
    return !unlimited_quota() && quota - bytes_used() <= 2 * bytes_per_second;
}

std::uint64_t Client::count_download(std::uint64_t counter) { return count(counter, down_base, down_total); }

std::uint64_t Client::count_upload(std::uint64_t counter) { return count(counter, up_base, up_total); }

std::int32_t Client::charge_time(Instant now) {
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(now - last_tick);
    last_tick += elapsed;
    const auto seconds = static_cast<std::int32_t>(elapsed.count());
    time_used += seconds;
    // A peer may hand us any number as the time left.
    if (!unlimited_time) time_left = std::max(time_left, std::numeric_limits<std::int32_t>::min() + seconds) - seconds;
    return seconds;
}

SessionTerms Client::terms() const { return {user, ip, mac, down_speed, up_speed, time_left, quota, dev_type}; }

SessionTerms Client::remaining_terms() const {
    SessionTerms remaining = terms();
    if (!unlimited_quota()) remaining.quota -= bytes_used();
    return remaining;
}

}  // namespace kelvaro
