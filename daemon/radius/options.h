#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "common/address.h"
#include "config/hotspot_config.h"
#include "config/profile.h"

namespace kelvaro {

// The servers, and the identity that our requests carry. Fixed at start-up.
struct RadiusOptions {
    Ipv4 server1;
    std::optional<Ipv4> server2;
    std::uint16_t auth_port = 1812;
    std::uint16_t acct_port = 1813;
    std::string shared_secret;

    Ipv4 listen_addr;
    std::uint16_t coa_port = 3799;  // requests leave from it too

    std::string nas_id;
    Ipv4 nas_ip;
    std::string nas_port_id;

    std::chrono::milliseconds login_wait{8250};
};

// `nas_ip` is the first address of the configuration's gw_addr.
RadiusOptions radius_options(const HotspotConfig& config, const Profile& profile, Ipv4 nas_ip);

}  // namespace kelvaro
