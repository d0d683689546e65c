#pragma once

#include "config/profile.h"
#include "controller/controller.h"

namespace kelvaro {

// Sets the peer link up once the uplink allows it. Start-up tries first, and then the timer.
class PeerLinkStarter {
public:
    PeerLinkStarter(const Profile& profile, Controller& controller) : profile_(profile), controller_(controller) {}

    // Does nothing once a set-up has succeeded.
    void try_set_up();

    // The last try found no WAN address, and now there is one.
    bool address_has_come() const { return lacked_address_ && kctrl_local_ip(); }

private:
    const Profile& profile_;
    Controller& controller_;
    bool lacked_address_ = false;
};

}  // namespace kelvaro
