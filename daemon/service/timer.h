#pragma once

#include "service/gateway.h"
#include "service/peer_link_starter.h"
#include "service/timer_schedule.h"

namespace kelvaro {

// The housekeeping of every second.
class Timer {
public:
    Timer(Device& device, Gateway& gateway, PeerLinkStarter& peer_link)
        : device_(device), gateway_(gateway), peer_link_(peer_link) {}

    [[noreturn]] void timer_thread();

private:
    void pass(const DueChores& due);
    void check_for_update();
    void restart_if_uplink_has_come();
    void refresh_status(bool page_is_open);
    void flush_radius_queue_on_alarm();

    Device& device_;
    Gateway& gateway_;
    PeerLinkStarter& peer_link_;
};

}  // namespace kelvaro
