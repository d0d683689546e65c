#pragma once

#include <string>

#include "common/address.h"
#include "common/guarded.h"
#include "controller/ap_list.h"
#include "controller/report_schedule.h"
#include "controller/status_messages.h"

namespace kelvaro {

// What the component's threads share.
struct GroupState {
    // Settled by the set-up before any of them starts.
    std::string own_mac;
    Ipv4 local_ip;
    bool peer_mode = false;

    ApList aps;
    ReportSchedule schedule;
    ThroughputRates throughput_rates;

    bool kctrl_am_master() const { return aps.master() == local_ip; }

    void hold_election() {
        schedule.master_changed = aps.kctrl_elect_master();
        // Otherwise a new master would learn its slaves' walled gardens, and the controller service of the new master,
        // only with the hourly report.
        if (schedule.master_changed) schedule.force_report = true;
    }
};

// Never held during a pause, a command or a call into another folder.
using SharedGroup = Guarded<GroupState>;

}  // namespace kelvaro
