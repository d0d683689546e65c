#pragma once

#include <chrono>
#include <optional>

#include "common/clock.h"

namespace kelvaro {

// When the two kinds of report are due. The intervals are the controller service's, and rule only while it accepts us.
struct ReportSchedule {
    int report_interval = 60;
    int full_report_interval = 0;
    bool settings_ok = false;
    bool force_report = true;
    bool master_changed = false;  // by the last election
    std::optional<Instant> last_stats_report;
    std::optional<Instant> last_full_report;

    bool stats_due(Instant now) const;
    bool full_report_due(Instant now, bool am_master) const;

    // The link to the controller service is made or renewed only when there is something to tell it.
    bool controller_check_due(Instant now) const;
};

}  // namespace kelvaro
