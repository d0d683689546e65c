#include "radius/refusals.h"

#include <cstdarg>
#include <cstdio>

#include "radius/log.h"

namespace kelvaro {
namespace {

constexpr std::chrono::seconds kBetweenLines{1};

}  // namespace

void RefusalLog::refuse(Instant now, const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(last_reason_.data(), last_reason_.size(), format, arguments);
    va_end(arguments);
    ++count_;
    tell_if_due(now);
}

void RefusalLog::tell_if_due(Instant now) {
    if (count_ > 0 && (!told_at_ || now - *told_at_ >= kBetweenLines)) tell(now);
}

void RefusalLog::tell(Instant now) {
    if (count_ == 1) {
        RADIUS_LOG(LOG_WARNING, 0, "%s", last_reason_.data());
    } else {
        RADIUS_LOG(LOG_WARNING, 0, "%u radius packets refused, the last: %s", count_, last_reason_.data());
    }
    count_ = 0;
    told_at_ = now;
}

}  // namespace kelvaro
