#pragma once

#include <optional>

#include "config/config_file.h"
#include "controller/dispatcher.h"
#include "controller/group_state.h"
#include "controller/reporter.h"
#include "controller/uplink_client.h"

namespace kelvaro {

// Keeps one link upwards, a slave's to its master and a master's to the controller service, reports on it and acts on
// what comes down.
class Uplink {
public:
    Uplink(SharedGroup& group, UplinkClient& client, Reporter& reporter, Dispatcher& dispatcher,
           const ConfigFile& config, Clock& clock)
        : group_(group),
          client_(client),
          reporter_(reporter),
          dispatcher_(dispatcher),
          config_(config),
          clock_(clock) {}

    [[noreturn]] void kctrl_uplink_thread();

private:
    void pass();
    void notice_lost_link();
    void kctrl_connect_uplink();
    void link_to_master(Ipv4 master);
    void link_to_controller();
    std::optional<Endpoint> controller_endpoint() const;
    void open(Endpoint server);
    void handle(std::string_view text);

    bool is_connected() const { return client_.state() == NetcodeState::connected; }
    bool is_alive() const { return is_active(client_.state().value_or(NetcodeState::disconnected)); }

    SharedGroup& group_;
    UplinkClient& client_;
    Reporter& reporter_;
    Dispatcher& dispatcher_;
    const ConfigFile& config_;
    Clock& clock_;
    Instant next_check_;
    std::optional<Ipv4> linked_master_;  // none while the client is for the controller service
};

}  // namespace kelvaro
