#include "watchdog/watch_runner.h"

#include "common/log.h"
#include "watchdog/log_tags.h"

namespace kelvaro {

void WatchRunner::report(Mishap mishap, const std::string& reason) {
    switch (mishap) {
        case Mishap::not_started: return log_msg(LOG_INFO, kWatchInfoTag, 0, 0, "cannot start: %s", reason.c_str());
        case Mishap::status_lost: return log_msg(LOG_INFO, kWatchInfoTag, 0, 0, "status lost: %s", reason.c_str());
        case Mishap::killed: return log_msg(LOG_INFO, kWatchInfoTag, 0, 0, "%s", reason.c_str());
    }
}

}  // namespace kelvaro
