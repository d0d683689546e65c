#include "controller/poller.h"

#include "common/lifetime.h"
#include "controller/discovery.h"
#include "controller/group_log.h"

namespace kelvaro {

using namespace std::chrono_literals;

void Poller::kctrl_poll_thread() {
    for (;;) {
        kctrl_refresh_peer_list();
        const auto hosts = group_.lock()->aps.addresses();
        for (const Ipv4 host : hosts) visit(host);
        group_.lock()->hold_election();
        end_pass();
    }
}

void Poller::kctrl_refresh_peer_list() {
    const auto wan = kctrl_find_local_ip();
    if (!wan) return;
    const auto hosts = swept_ ? kctrl_discover_arp(arp_.entries(), *wan) : kctrl_discover_sweep(runner_, *wan);
    swept_ = true;
    const auto group = group_.lock();
    for (const Ipv4 host : hosts) group->aps.kctrl_ap_list_add(host);
}

void Poller::visit(Ipv4 host) {
    const auto client = links_.kctrl_client_open({host, kPeerPort});
    if (!client) {
        clock_.pause(1s);  // or a lack of sockets would flood the log
        return;
    }
    if (!connect(*client)) {
        group_.lock()->aps.kctrl_ap_list_find_ip(host)->reset();
        return;
    }
    if (const auto answer = ask_status(*client)) {
        const auto group = group_.lock();
        group->aps.kctrl_msg_store_status(*answer, clock_.now());
        group->aps.kctrl_ap_list_find_ip(host)->replied = true;
    }
    clock_.pause(1s);
    end_pass();
}

bool Poller::connect(NetcodeClient& client) {
    for (;;) {
        client.update();
        if (!is_active(client.state())) return false;
        if (client.state() == NetcodeState::connected) return true;
        end_pass();
    }
}

std::optional<std::string> Poller::ask_status(NetcodeClient& client) {
    client.send_packet(payload_of(kctrl_msg_build_status_request()));
    for (const Instant deadline = clock_.now() + 3s; clock_.now() < deadline;) {
        clock_.pause(10ms);
        client.update();
        // A master relays the guests' events to everyone who is linked to it, also to a visitor.
        const auto payload = client.receive_packet();
        if (payload && message_type(*payload) == MessageType::status) return std::string(payload_text(*payload));
    }
    return std::nullopt;
}

void Poller::end_pass() {
    constexpr int kPassesBetweenAddressChecks = 200;
    clock_.pause(100ms);
    // An uplink that was just set up anew gets time to settle.
    passes_ = wan_.take_wan_reconfigured() ? 0 : passes_ + 1;
    if (passes_ < kPassesBetweenAddressChecks) return;
    passes_ = 0;
    restart_if_address_changed();
}

// The server is bound to the old address and the group knows us by it. The watchdog starts us afresh.
void Poller::restart_if_address_changed() {
    const auto wan = kctrl_find_local_ip();
    if (!wan || wan->ip == group_.lock()->local_ip) return;
    KELVARO_GROUP_INFO("Weird Exit???");
    end_process(0);
}

}  // namespace kelvaro
