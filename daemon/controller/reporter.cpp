#include "controller/reporter.h"

#include <utility>

namespace kelvaro {

void Reporter::stand_alone() {
    {
        const auto group = group_.lock();
        group->aps.kctrl_ap_list_add(group->local_ip);
        group->aps.kctrl_ap_list_find_ip(group->local_ip)->is_master = true;
    }
    store_own_status();
}

bool Reporter::anything_due() const {
    const auto group = group_.lock();
    const auto& schedule = group->schedule;
    const Instant now = clock_.now();
    return schedule.force_report || schedule.full_report_due(now, group->kctrl_am_master()) || schedule.stats_due(now);
}

void Reporter::send_what_is_due() {
    send_full_report_if_due();
    send_stats_if_due();
}

void Reporter::send_full_report_if_due() {
    bool am_master = false;
    bool nodes_wanted = false;
    {
        const auto group = group_.lock();
        auto& schedule = group->schedule;
        am_master = group->kctrl_am_master();
        // Cleared before the report is gathered, so that a change in between brings another.
        const bool forced = std::exchange(schedule.force_report, false);
        const bool due = schedule.full_report_due(clock_.now(), am_master);
        if (!forced && !due) return;
        if (due) schedule.last_full_report = clock_.now();
        nodes_wanted = forced || schedule.full_report_interval > 0;
    }
    if (!am_master) {
        send(own_status_messages());
    } else if (nodes_wanted) {
        send_node_reports();
    } else {
        refresh_own_node();
    }
}

void Reporter::send_node_reports() {
    refresh_own_node();
    std::vector<std::string> reports;
    {
        const auto group = group_.lock();
        for (const ApNode& node : group->aps) {
            if (!node.is_fresh(clock_.now())) continue;
            reports.push_back(kctrl_msg_build_node_report(node, group->own_mac));
            reports.push_back(kctrl_msg_build_node_whitelist(node));
        }
    }
    send(reports);
}

void Reporter::send_stats_if_due() {
    if (!group_.lock()->schedule.stats_due(clock_.now())) return;
    const Usage usage = source_.usage();
    std::vector<std::string> reports;
    {
        const auto group = group_.lock();
        group->schedule.last_stats_report = clock_.now();
        if (group->kctrl_am_master()) {
            for (ApNode& node : group->aps) {
                if (!node.stats071.empty()) reports.push_back(std::exchange(node.stats071, {}));
            }
        }
        const auto rates = std::exchange(group->throughput_rates, {});
        reports.push_back(kctrl_msg_build_stats(group->own_mac, rates, usage, group->schedule.settings_ok));
    }
    send(reports);
}

void Reporter::refresh_own_node() {
    {
        const auto group = group_.lock();
        const ApNode* const own = group->aps.kctrl_ap_list_find_ip(group->local_ip);
        // Nobody polls a lone access point, so it never counts as silent.
        if (own == nullptr || (group->peer_mode && !own->is_fresh(clock_.now()))) return;
    }
    store_own_status();
}

void Reporter::store_own_status() {
    for (const auto& message : own_status_messages()) group_.lock()->aps.kctrl_msg_store_status(message, clock_.now());
}

std::vector<std::string> Reporter::own_status_messages() const {
    return kctrl_msg_build_status_response(kctrl_msg_build_status_request(), source_.status());
}

void Reporter::send(const std::vector<std::string>& messages) {
    for (const auto& message : messages) uplink_.kctrl_uplink_send(message);
}

}  // namespace kelvaro
