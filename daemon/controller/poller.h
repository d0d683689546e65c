#pragma once

#include "common/arp.h"
#include "common/process.h"
#include "controller/group_state.h"
#include "controller/link_factory.h"
#include "device/wan.h"

namespace kelvaro {

// Visits every host of the WAN subnet in turn, ourselves included, and asks for its status. Each round ends with an
// election.
class Poller {
public:
    Poller(SharedGroup& group, const LinkFactory& links, Runner& runner, const ArpTable& arp, Wan& wan, Clock& clock)
        : group_(group), links_(links), runner_(runner), arp_(arp), wan_(wan), clock_(clock) {}

    [[noreturn]] void kctrl_poll_thread();

private:
    void kctrl_refresh_peer_list();
    void visit(Ipv4 host);
    bool connect(NetcodeClient& client);
    std::optional<std::string> ask_status(NetcodeClient& client);
    void end_pass();
    void restart_if_address_changed();

    SharedGroup& group_;
    const LinkFactory& links_;
    Runner& runner_;
    const ArpTable& arp_;
    Wan& wan_;
    Clock& clock_;
    bool swept_ = false;
    int passes_ = 0;  // since the address was last looked at
};

}  // namespace kelvaro
