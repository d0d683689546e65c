#pragma once

#include <functional>

#include "common/clock.h"
#include "common/unique_fd.h"
#include "service/notices.h"

namespace kelvaro {

// The two named pipes through which the DHCP server and the radios send their notices.
class EventFifos {
public:
    // Creates and opens them. A pipe that cannot be opened is logged and stays silent.
    EventFifos();

    [[noreturn]] void fifo_reader_thread(Clock& clock, const std::function<void(const StationNotice&)>& on_station,
                                         const std::function<void(const LeaseNotice&)>& on_lease);

private:
    UniqueFd dnsmasq_fifo_fd_;
    UniqueFd hostapd_fifo_fd_;
};

}  // namespace kelvaro
