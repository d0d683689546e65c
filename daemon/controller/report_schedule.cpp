#include "controller/report_schedule.h"

#include <algorithm>

namespace kelvaro {
namespace {

constexpr int kDefaultStatsPeriod = 60;
constexpr int kShortestStatsPeriod = 15;
constexpr int kDefaultFullPeriod = 3600;
constexpr int kShortestFullPeriod = 30;
constexpr int kNewMasterFullPeriod = 5;

bool has_passed(std::optional<Instant> since, int seconds, Instant now) {
    return !since || now - *since >= std::chrono::seconds(seconds);
}

int stats_interval(const ReportSchedule& schedule) {
    return schedule.settings_ok && schedule.report_interval > 0 ? schedule.report_interval : kDefaultStatsPeriod;
}

int full_period(const ReportSchedule& schedule, bool am_master) {
    if (am_master && schedule.master_changed) return kNewMasterFullPeriod;
    if (!schedule.settings_ok || schedule.full_report_interval <= 0) return kDefaultFullPeriod;
    return std::max(schedule.full_report_interval, kShortestFullPeriod);
}

}  // namespace

bool ReportSchedule::stats_due(Instant now) const {
    return has_passed(last_stats_report, std::max(stats_interval(*this), kShortestStatsPeriod), now);
}

bool ReportSchedule::full_report_due(Instant now, bool am_master) const {
    return has_passed(last_full_report, full_period(*this, am_master), now);
}

bool ReportSchedule::controller_check_due(Instant now) const {
    return has_passed(last_stats_report, stats_interval(*this), now);
}

}  // namespace kelvaro
