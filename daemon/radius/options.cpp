/*
 * Builds the RADIUS client's options from the configuration, the profile and the NAS address,
 * putting defaults where a port is zero.
 */
#include "radius/options.h"

#include "radius/log.h"

namespace kelvaro {
namespace {

constexpr int kMaxSecretSize = 128;

std::uint16_t port_or(int configured, std::uint16_t standard) {
    const auto port = static_cast<std::uint16_t>(configured);
    return port == 0 ? standard : port;
}

}  // namespace

RadiusOptions radius_options(const HotspotConfig& config, const Profile& profile, Ipv4 nas_ip) {
    RadiusOptions options;
    options.server1 = Ipv4::parse(config.rad_server).value_or(Ipv4());
    // Text that doesn't parse gives an empty optional, which also differs from Ipv4() and leaves
    // server2 unset; RadiusClient then resends to server1 alone.
    if (const auto second = Ipv4::parse(config.rad_server2); second != Ipv4()) options.server2 = second;
    options.auth_port = port_or(config.rad_authport, options.auth_port);
    options.acct_port = port_or(config.rad_acctport, options.acct_port);
    options.shared_secret = config.rad_secret.substr(0, kMaxSecretSize);
    // The two differ only when the cut took something: 128 characters pass silently, 129 are
    // logged.
    if (options.shared_secret != config.rad_secret) {
        RADIUS_LOG(LOG_ERR, 0, "Radius secret too long. Truncating to %d characters", kMaxSecretSize);
    }
    options.nas_id = profile.gateway_mac;
    options.nas_ip = nas_ip;
    options.nas_port_id = profile.lan_bridge;
    return options;
}

}  // namespace kelvaro
