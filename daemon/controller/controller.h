#pragma once

#include <atomic>
#include <optional>
#include <string>

#include "controller/announcer.h"
#include "controller/dispatcher.h"
#include "controller/group_state.h"
#include "controller/link_factory.h"
#include "controller/own_status.h"
#include "controller/peer_server.h"
#include "controller/poller.h"
#include "controller/push_handler.h"
#include "controller/reporter.h"
#include "controller/roaming_handler.h"
#include "controller/services.h"
#include "controller/uplink.h"
#include "controller/uplink_client.h"
#include "controller/wifi_info.h"

namespace kelvaro {

// The access point's WAN address, if it has one now.
std::optional<Ipv4> kctrl_local_ip();

// The controller component: this access point's part in its group, and its link to the controller service.
// It lives for the whole run, as its threads do. Any thread may call.
class Controller {
public:
    // Runs no command and starts no thread. From here on the hotspot announces to it.
    explicit Controller(const ControllerServices& services);

    // Once, before the set-up. After a failure, which is logged, no link is ever made.
    bool kctrl_init() { return links_.init(); }

    // Sets the clock, measures our points and learns our addresses. With a public address it takes its side, starts the
    // threads and takes 20 s more; without one it starts nothing and is to be called again. One caller at a time.
    void kcontroller_setup();

    bool has_public_ip() const { return has_public_ip_; }

    // False until a set-up has succeeded.
    bool peer_mode() const { return group_.lock()->peer_mode; }

    // Logs its success or failure.
    void kctrl_utc_time_set();

    // One of our radios sees the station. For peer mode.
    void kctrl_broadcast_device_event(const Mac& station) { announcer_.kctrl_broadcast_device_event(station); }

    // For after the administrator has changed something.
    void force_report() { group_.lock()->schedule.force_report = true; }
    void kctrl_wifi_info_refresh() { wifi_info_.kctrl_wifi_info_refresh(); }
    void kctrl_lan_dns_refresh() { own_status_.kctrl_lan_dns_refresh(); }

private:
    double measure_points() const;
    bool is_public_net(Ipv4 local_ip, const std::string& public_ip) const;
    void check_address_order() const;
    void take_side(Ipv4 local_ip, bool public_net, int prefix);
    [[noreturn]] void keep_links_alive();

    const ControllerServices services_;
    SharedGroup group_;
    std::atomic<bool> has_public_ip_{false};

    LinkFactory links_;
    UplinkClient uplink_client_;
    PeerServer server_;

    OwnWifiInfo wifi_info_;
    OwnStatus own_status_;
    Announcer announcer_;
    RoamingHandler roaming_;
    PushHandler push_;

    Dispatcher dispatcher_;
    Reporter reporter_;
    Poller poller_;
    Uplink uplink_;
};

}  // namespace kelvaro
