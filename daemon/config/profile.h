#pragma once

#include <string>
#include <vector>

namespace kelvaro {

// The guests' LAN is a /24, a /22 or a /18, as the device's memory allows.
enum class LanSize { small, medium, large };

inline LanSize lan_size(double total_memory_mb) {
    if (total_memory_mb < 50.0) return LanSize::small;
    return total_memory_mb <= 100.0 ? LanSize::medium : LanSize::large;
}

// What start-up finds out about this access point. It does not change while the daemon runs.
struct Profile {
    std::string lan_bridge = "br-lan";
    std::vector<std::string> wifi_ifaces;  // one for each radio; its staff network is on the same name with "-1"
    std::string gateway_mac;               // dashed; the access point's identity
    std::string board_model;
    std::string wan_port;  // empty when there is none
    std::string lan_orig_port;
    bool port_mode_known = false;  // the port layout was recognised, so the administrator may change it
    double total_memory_mb = 50.0;
    std::string portal_url;
    std::string portal_host;

    // The larger memory class also serves HTTPS, runs more web workers and may lead a group.
    bool large_memory() const { return total_memory_mb > 50.0; }
};

}  // namespace kelvaro
