/*
 * Keeps one record for each token tag, in order of arrival. admit() ties a new token to its source
 * and spend() closes it once it has led to a connection. Expired records are cleared only when a
 * new one needs room.
 */
#include "controller/transport/token_history.h"

#include <algorithm>

namespace kelvaro::netcode {
namespace {

constexpr std::size_t kMaxRecords = 2048;

}  // namespace

bool TokenHistory::admit(const Request& request, Endpoint source, std::int64_t now_seconds) {
    // The same source may repeat a request until the token is spent, and that adds no second
    // record.
    if (const Record* record = find(request.tag)) return record->source == source && !record->spent;
    make_room(now_seconds);
    records_.push_back({request.tag, request.expiry, source, false});
    return true;
}

void TokenHistory::spend(const std::string& tag) {
    // A record may have been pushed out in the meantime; then there is nothing to do.
    if (Record* record = find(tag)) record->spent = true;
}

// The pointer holds only until records_ next grows or shrinks.
TokenHistory::Record* TokenHistory::find(const std::string& tag) {
    const auto found =
        std::find_if(records_.begin(), records_.end(), [&](const Record& record) { return record.tag == tag; });
    return found == records_.end() ? nullptr : &*found;
}

void TokenHistory::make_room(std::int64_t now_seconds) {
    const auto expired = [&](const Record& record) { return record.expiry <= static_cast<std::uint64_t>(now_seconds); };
    // remove_if keeps the order, so the first record is still the oldest.
    records_.erase(std::remove_if(records_.begin(), records_.end(), expired), records_.end());
    // Refusing instead would let one peer whose clock runs far ahead, and whose tokens never expire, lock out the rest.
    if (records_.size() >= kMaxRecords) records_.erase(records_.begin());
}

}  // namespace kelvaro::netcode
