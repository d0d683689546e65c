#include "controller/dispatcher.h"

#include <utility>
#include <vector>

namespace kelvaro {
namespace {

bool is_user_event(MessageType type) {
    return type == MessageType::logged_device || type == MessageType::user_active || type == MessageType::user_logout ||
           type == MessageType::device_event;
}

}  // namespace

void Dispatcher::kctrl_handle_peer_message(Endpoint sender, std::string_view text) {
    const auto type = message_type(text);
    if (!type) return;
    if (is_user_event(*type)) {
        server_.kctrl_server_broadcast_except(text, sender);
        roaming_.apply(*type, read_fields(text, *type));
    } else if (type == MessageType::stats) {
        group_.lock()->aps.store_stats(text, clock_.now());
    } else if (type == MessageType::status) {
        handle_status(sender, text);
    }
}

UplinkVerdict Dispatcher::kctrl_handle_uplink_message(std::string_view text) {
    const auto type = message_type(text);
    if (type == MessageType::settings) return handle_settings(text);
    if (type == MessageType::kick) {
        handle_kick(text);
    } else if (type == MessageType::push) {
        handle_push(text);
    } else if (type && is_user_event(*type)) {
        roaming_.apply(*type, read_fields(text, *type));
    }
    return UplinkVerdict::keep;
}

void Dispatcher::handle_status(Endpoint sender, std::string_view text) {
    if (text[1] == static_cast<char>(MessageKind::request)) {
        for (const auto& reply : kctrl_msg_build_status_response(text, source_.status()))
            server_.send_to(sender, reply);
        return;
    }
    const auto group = group_.lock();
    group->aps.kctrl_msg_store_status(text, clock_.now());
    group->schedule.force_report = true;
}

void Dispatcher::handle_kick(std::string_view text) {
    const Fields fields = read_fields(text, MessageType::kick);
    const std::string target = field_value(fields, Field::mac);
    if (target.empty()) return;
    const bool is_ours = [&] {
        const auto group = group_.lock();
        return !group->kctrl_am_master() || target == group->own_mac;
    }();
    if (is_ours) {
        roaming_.apply(MessageType::kick, fields);
    } else {
        forward_to_slave(target, text);
    }
}

void Dispatcher::handle_push(std::string_view text) {
    const Fields fields = read_fields(text, MessageType::push);
    const std::string target = field_value(fields, Field::mac);
    if (target != group_.lock()->own_mac) {
        forward_to_slave(target, text);
        return;
    }
    group_.lock()->schedule.settings_ok = false;
    push_.apply(MessageType::push, fields);
    group_.lock()->schedule.settings_ok = true;
}

UplinkVerdict Dispatcher::handle_settings(std::string_view text) {
    ReportSettings settings;
    bool was_accepted = false;
    bool has_slaves = false;
    {
        const auto group = group_.lock();
        auto& schedule = group->schedule;
        const ReportSettings refusal{false, schedule.report_interval, schedule.full_report_interval};
        settings = kctrl_msg_parse_settings(text).value_or(refusal);
        schedule.report_interval = settings.report_interval;
        schedule.full_report_interval = settings.full_report_interval;
        was_accepted = std::exchange(schedule.settings_ok, settings.accepted);
        if (!group->kctrl_am_master()) return UplinkVerdict::keep;
        has_slaves = group->peer_mode;
    }
    if (has_slaves) {
        if (!settings.accepted) withdraw_slaves_acceptance();
        server_.kctrl_server_broadcast_except(kctrl_msg_build_settings(settings), std::nullopt);
    }
    if (settings.accepted) return UplinkVerdict::keep;
    return was_accepted ? UplinkVerdict::revoked : UplinkVerdict::refused;
}

// The link is about to go, so the slaves' own next reports would not get through.
void Dispatcher::withdraw_slaves_acceptance() {
    std::vector<std::string> reports;
    {
        const auto group = group_.lock();
        for (ApNode& node : group->aps) {
            const auto report = with_settings_withdrawn(node.stats071);
            if (!report) continue;
            node.stats071 = *report;
            reports.push_back(*report);
        }
    }
    for (const auto& report : reports) uplink_.kctrl_uplink_send(report);
}

void Dispatcher::forward_to_slave(std::string_view mac, std::string_view text) {
    Ipv4 slave;
    {
        const auto group = group_.lock();
        const ApNode* const node = group->aps.kctrl_ap_list_find_mac(mac);
        if (node == nullptr || !group->kctrl_am_master()) return;
        slave = node->ip;
    }
    server_.kctrl_server_send_to_ip(slave, text);
}

}  // namespace kelvaro
