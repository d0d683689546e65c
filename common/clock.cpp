#include "common/clock.h"

#include <thread>

namespace kelvaro {

Instant SystemClock::now() const { return std::chrono::steady_clock::now(); }

void SystemClock::pause(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

std::int64_t SystemClock::now_seconds() const {
    return std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
}

}  // namespace kelvaro
