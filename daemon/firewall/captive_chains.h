// The chains that hold a guest behind the portal.
#pragma once

#include <string>
#include <vector>

#include "common/address.h"
#include "common/process.h"
#include "config/profile.h"

namespace kelvaro {

struct CaptiveSettings {
    std::vector<std::string> radius_servers;  // as configured now
    std::vector<Ipv4> radius_peers;           // those that the RADIUS client talks to; the first server first
    std::vector<Ipv4> dns_servers;            // those that DHCP names to the guests
    bool redirect_https = false;
    bool dns_filtering = false;
    bool staff_wifi_open = false;  // so its users are guests like any other
};

// Chains of an earlier run are replaced.
void build_captive_chains(Runner& runner, const Profile& profile, const CaptiveSettings& settings);

// Forwarding is the base system's again afterwards.
void remove_captive_chains(Runner& runner, const Profile& profile);

// Whether the kernel holds captive chains that stop guests, whichever build wrote them.
bool captive_chains_present(Runner& runner);

// Whether the kernel holds the chains that this build writes, whole.
bool captive_chains_current(Runner& runner, const Profile& profile);

}  // namespace kelvaro
