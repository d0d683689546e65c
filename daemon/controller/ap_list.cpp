#include "controller/ap_list.h"

#include <algorithm>
#include <cstdlib>

#include "common/text.h"
#include "controller/group_log.h"

namespace kelvaro {
namespace {

constexpr std::chrono::seconds kFreshFor{180};
constexpr std::size_t kLongestStats = 255;

constexpr std::size_t kNumber = 0;

struct StatusField {
    Field field;
    std::size_t room;  // of a text
    bool outlives_move;
};

constexpr StatusField kStatusFields[] = {
    {Field::mac, 17, false},
    {Field::model, 127, true},
    {Field::ssid, 49, true},
    {Field::guest_ssid, 49, true},
    {Field::radio_disabled, kNumber, true},
    {Field::guest_disabled, kNumber, true},
    {Field::guest_key, 55, true},
    {Field::https_redir, kNumber, false},
    {Field::auto_update, kNumber, false},
    {Field::dns_web_filtering, kNumber, false},
    {Field::dns_web_filter_ip, 31, true},
    {Field::public_ip, 31, false},
    {Field::uptime, 127, false},
    {Field::clients, kNumber, false},
    {Field::autostart_cfg, kNumber, false},
    {Field::autostart_run, kNumber, false},
    {Field::max_inactive_time, kNumber, false},
    {Field::lan_dns, 65, false},
    {Field::facebook, kNumber, false},
    {Field::linkedin, kNumber, false},
    {Field::twitter, kNumber, false},
    {Field::google, kNumber, false},
    {Field::instagram, kNumber, false},
    {Field::vkontakte, kNumber, false},
    {Field::youtube, kNumber, false},
    {Field::paypal, kNumber, false},
    {Field::version, 15, false},
    {Field::update_available, kNumber, false},
};

constexpr Field kNodeReportOrder[] = {
    Field::points,
    Field::mac,
    Field::model,
    Field::ip,
    Field::replied,
    Field::is_master,
    Field::master_mac,
    Field::channels,
    Field::powers,
    Field::ssid,
    Field::radio_disabled,
    Field::guest_ssid,
    Field::guest_disabled,
    Field::guest_key,
    Field::public_ip,
    Field::uptime,
    Field::clients,
    Field::autostart_cfg,
    Field::autostart_run,
    Field::max_inactive_time,
    Field::lan_dns,
    Field::facebook,
    Field::google,
    Field::instagram,
    Field::linkedin,
    Field::paypal,
    Field::twitter,
    Field::vkontakte,
    Field::youtube,
    Field::version,
    Field::https_redir,
    Field::dns_web_filtering,
    Field::dns_web_filter_ip,
    Field::auto_update,
    Field::update_available,
};

std::string stored_form(const StatusField& row, const std::string& value) {
    return row.room == kNumber ? std::to_string(leading_int(value)) : value.substr(0, row.room);
}

void store_answer(ApNode& node, const Fields& answer, Instant now) {
    node.points = std::strtod(field_value(answer, Field::points).c_str(), nullptr);
    for (const auto& row : kStatusFields) node.status[row.field] = stored_form(row, field_value(answer, row.field));
    kctrl_wifi_channel_list_parse(field_value(answer, Field::channels, 511), node.radios);
    kctrl_wifi_power_list_parse(field_value(answer, Field::powers, 511), node.radios);
    node.status_time = now;
}

}  // namespace

bool ApNode::is_fresh(Instant now) const {
    return !field_value(status, Field::model).empty() && now - status_time < kFreshFor;
}

void ApNode::reset() {
    replied = false;
    is_master = false;
    points = 0.0;
    if (status.empty()) return;
    for (const Field field : {Field::uptime, Field::clients, Field::autostart_cfg, Field::autostart_run}) {
        status[field] = "0";
    }
    for (const Field field : {Field::public_ip, Field::lan_dns}) status[field].clear();
}

void ApList::kctrl_ap_list_add(Ipv4 ip) {
    if (kctrl_ap_list_find_ip(ip) == nullptr) nodes_.push_back(ApNode{ip});
}

ApNode* ApList::kctrl_ap_list_find_ip(Ipv4 ip) {
    const auto found = std::find_if(nodes_.begin(), nodes_.end(), [&](const ApNode& node) { return node.ip == ip; });
    return found == nodes_.end() ? nullptr : &*found;
}

const ApNode* ApList::kctrl_ap_list_find_mac(std::string_view mac) const {
    const auto found = std::find_if(nodes_.begin(), nodes_.end(), [&](const auto& node) { return node.mac() == mac; });
    return mac.empty() || found == nodes_.end() ? nullptr : &*found;
}

std::vector<Ipv4> ApList::addresses() const {
    std::vector<Ipv4> addresses;
    addresses.reserve(nodes_.size());
    for (const ApNode& node : nodes_) addresses.push_back(node.ip);
    return addresses;
}

std::optional<Ipv4> ApList::master() const {
    for (const ApNode& node : nodes_) {
        if (node.is_master) return node.ip;
    }
    return std::nullopt;
}

bool ApList::kctrl_elect_master() {
    const ApNode* best = nullptr;
    for (const ApNode& node : nodes_) {
        if (node.points > (best != nullptr ? best->points : 0.0)) best = &node;
    }
    const bool changed = best != nullptr && !best->is_master;
    for (ApNode& node : nodes_) {
        if (node.is_master == (&node == best)) continue;
        node.is_master = !node.is_master;
        KELVARO_GROUP_INFO("%s IS : %s - POINTS %f", node.is_master ? "MASTER" : "SLAVE", node.ip.text().c_str(),
                           node.points);
    }
    return changed;
}

void ApList::kctrl_msg_store_status(std::string_view text, Instant now) {
    const Fields fields = read_fields(text, MessageType::status);
    const auto ip = Ipv4::parse(field_value(fields, Field::ip));
    const bool is_answer = !field_value(fields, Field::points).empty();
    if (is_answer) forget_former_address(field_value(fields, Field::mac), ip);

    ApNode* const node = ip ? kctrl_ap_list_find_ip(*ip) : nullptr;
    if (node == nullptr) return;
    if (is_answer) store_answer(*node, fields, now);
    if (auto custom = field_value(fields, Field::custom_whitelist); !custom.empty()) {
        node->custom_whitelist = std::move(custom);
    }
}

void ApList::store_stats(std::string_view text, Instant now) {
    for (ApNode& node : nodes_) {
        if (node.mac().empty() || !contains(text, node.mac())) continue;
        node.stats071 = text.substr(0, kLongestStats);
        node.status_time = now;
        return;
    }
}

// An access point that has moved to another address must not count twice.
void ApList::forget_former_address(const std::string& mac, std::optional<Ipv4> present) {
    for (ApNode& node : nodes_) {
        if (mac.empty() || node.mac() != mac || node.ip == present) continue;
        node.points = 0.0;
        for (const auto& row : kStatusFields) {
            if (!row.outlives_move) node.status[row.field] = stored_form(row, "");
        }
    }
}

std::string kctrl_msg_build_node_report(const ApNode& node, std::string_view master_mac) {
    Fields values = node.status;
    values[Field::points] = str_format("%lf", node.points);
    values[Field::ip] = node.ip.text();
    values[Field::replied] = flag_text(node.replied);
    values[Field::is_master] = flag_text(node.is_master);
    values[Field::master_mac] = master_mac;
    add_radio_lists(values, node.radios);

    MessageBuilder report(MessageKind::answer, MessageType::status);
    for (const Field field : kNodeReportOrder) {
        if (const auto value = values.find(field); value != values.end()) report.add(field, value->second);
    }
    return report.text();
}

std::string kctrl_msg_build_node_whitelist(const ApNode& node) {
    return MessageBuilder(MessageKind::answer, MessageType::status)
        .add(Field::mac, node.mac())
        .add(Field::custom_whitelist, node.custom_whitelist)
        .text();
}

}  // namespace kelvaro
