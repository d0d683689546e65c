#pragma once

namespace kelvaro {

// What one pass of the timer has to do beyond the work of every second.
struct DueChores {
    bool early_update_check = false;      // five minutes after the start
    bool clock_and_update_check = false;  // every two hours
    bool uptime_and_users = false;        // six times a cycle
    bool peer_link_recovery = false;      // once a cycle
    bool status_and_probe = false;        // at the end of each cycle
};

// Counts the timer's passes, which come in cycles of 33.
class TimerSchedule {
public:
    DueChores next_pass() {
        DueChores due;
        due.early_update_check = timer_tick_ == 300;
        due.clock_and_update_check = timer_tick_ == kTicks / 2 || timer_tick_ == kTicks;
        due.uptime_and_users = timer_cycle_ > 0 && timer_cycle_ % 5 == 0;
        due.peer_link_recovery = timer_cycle_ == 30;
        due.status_and_probe = timer_cycle_ == kCycle;

        timer_tick_ = timer_tick_ % kTicks + 1;
        timer_cycle_ = timer_cycle_ % kCycle + 1;
        return due;
    }

private:
    static constexpr int kTicks = 14400;
    static constexpr int kCycle = 33;

    int timer_tick_ = 0;
    int timer_cycle_ = 0;
};

}  // namespace kelvaro
