#pragma once

#include "common/clock.h"
#include "common/guarded.h"

namespace kelvaro {

// Stands still until someone pauses.
class FakeClock : public Clock {
public:
    Instant now() const override { return Instant(std::chrono::hours(1)) + elapsed(); }

    void pause(std::chrono::milliseconds duration) override { state_.lock()->elapsed += duration; }

    std::int64_t now_seconds() const override {
        const auto state = state_.lock();
        return state->wall_start + state->elapsed.count() / 1000;
    }

    std::chrono::milliseconds elapsed() const { return state_.lock()->elapsed; }

    void jump_wall_clock(std::chrono::seconds by) { state_.lock()->wall_start += by.count(); }

private:
    struct State {
        std::chrono::milliseconds elapsed{0};
        std::int64_t wall_start = 1772719629;  // 5 March 2026, 14:07:09 UTC
    };

    Guarded<State> state_;
};

}  // namespace kelvaro
