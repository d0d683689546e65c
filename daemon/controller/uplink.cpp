#include "controller/uplink.h"

#include "common/text.h"
#include "controller/group_log.h"

namespace kelvaro {

using namespace std::chrono_literals;

void Uplink::kctrl_uplink_thread() {
    if (!group_.lock()->peer_mode) reporter_.stand_alone();
    for (;;) {
        pass();
        clock_.pause(100ms);
    }
}

void Uplink::pass() {
    client_.update();
    notice_lost_link();

    const bool report_waits = is_connected() && reporter_.anything_due();
    if (report_waits || clock_.now() >= next_check_) kctrl_connect_uplink();
    // A link that has just been replaced gets the reports once it is up.
    if (report_waits && is_connected()) reporter_.send_what_is_due();

    while (const auto payload = client_.receive()) handle(payload_text(*payload));
}

// A master that no longer answers is out of the election at once; the poll may take minutes to come round to it.
// One that is merely full has answered.
void Uplink::notice_lost_link() {
    if (!linked_master_ || !client_.state() || is_alive() || client_.state() == NetcodeState::denied) return;
    group_.lock()->aps.kctrl_ap_list_find_ip(*linked_master_)->reset();
    linked_master_.reset();
    kctrl_connect_uplink();
}

void Uplink::kctrl_connect_uplink() {
    std::optional<Ipv4> master;
    bool am_master = false;
    {
        const auto group = group_.lock();
        group->hold_election();
        master = group->aps.master();
        am_master = group->kctrl_am_master();
    }
    if (am_master) {
        link_to_controller();
    } else if (master) {
        link_to_master(*master);
    }
    next_check_ = clock_.now() + 2s;
}

void Uplink::link_to_master(Ipv4 master) {
    if (linked_master_ == master && is_alive()) return;
    linked_master_ = master;
    open({master, kPeerPort});
}

void Uplink::link_to_controller() {
    // What a master reports is not for the one before it.
    if (linked_master_) client_.drop();
    linked_master_.reset();
    if (!group_.lock()->schedule.controller_check_due(clock_.now())) return;

    const auto controller = controller_endpoint();
    if (!is_alive()) client_.drop();
    if (controller && controller != client_.server_address()) open(*controller);
}

std::optional<Endpoint> Uplink::controller_endpoint() const {
    const auto config = config_.hotspot_config();
    const auto addresses = resolve_host(config->controller_addr);
    if (addresses.empty() || addresses.front() == Ipv4()) return std::nullopt;

    const auto port = parse_number<std::uint16_t>(config->controller_port);
    if (port) return Endpoint{addresses.front(), *port};
    KELVARO_GROUP_ERROR("error: failed to generate connect token");
    return std::nullopt;
}

void Uplink::open(Endpoint server) {
    client_.open(server);
    clock_.pause(1s);
}

void Uplink::handle(std::string_view text) {
    const UplinkVerdict verdict = dispatcher_.kctrl_handle_uplink_message(text);
    if (verdict == UplinkVerdict::revoked) {
        reporter_.send_node_reports();
        clock_.pause(2s);
    }
    if (verdict != UplinkVerdict::keep) client_.disconnect();
}

}  // namespace kelvaro
