#include "radius/refusals.h"

#include <utility>

#include "radius/log.h"

namespace kelvaro {
namespace {

constexpr std::chrono::seconds kBetweenLines{1};

}  // namespace

void RefusalLog::refuse(std::string reason, Instant now) {
    last_reason_ = std::move(reason);
    ++count_;
    tell_if_due(now);
}

void RefusalLog::tell_if_due(Instant now) {
    if (count_ > 0 && (!told_at_ || now - *told_at_ >= kBetweenLines)) tell(now);
}

void RefusalLog::tell(Instant now) {
    if (count_ == 1) {
        RADIUS_LOG(LOG_WARNING, 0, "%s", last_reason_.c_str());
    } else {
        RADIUS_LOG(LOG_WARNING, 0, "%u radius packets refused, the last: %s", count_, last_reason_.c_str());
    }
    count_ = 0;
    told_at_ = now;
}

}  // namespace kelvaro
