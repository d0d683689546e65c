#pragma once

#include <string>
#include <vector>

#include "common/clock.h"
#include "controller/group_state.h"
#include "controller/ports.h"

namespace kelvaro {

// What goes up the uplink: a slave reports on itself, a master on the whole group. For the uplink thread.
class Reporter {
public:
    Reporter(SharedGroup& group, const StatusSource& source, UplinkPort& uplink, const Clock& clock)
        : group_(group), source_(source), uplink_(uplink), clock_(clock) {}

    // With peer mode off the access point is the master of a group of one.
    void stand_alone();

    bool anything_due() const;
    void send_what_is_due();

    void send_node_reports();

private:
    void send_full_report_if_due();
    void send_stats_if_due();
    void refresh_own_node();
    void store_own_status();
    std::vector<std::string> own_status_messages() const;
    void send(const std::vector<std::string>& messages);

    SharedGroup& group_;
    const StatusSource& source_;
    UplinkPort& uplink_;
    const Clock& clock_;
};

}  // namespace kelvaro
