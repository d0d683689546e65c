#pragma once

#include <array>
#include <atomic>
#include <optional>
#include <string>

#include "common/guarded.h"
#include "common/uci.h"
#include "config/profile.h"

namespace kelvaro {

class UciEdit;

// The protocol, and then five fields that depend on it, each after a blank.
using WanSettings = std::array<std::string, 6>;

enum class WanProtocol { dhcp, static_address, pppoe, usb_modem };

enum class PortMode {
    own_wan_port,  // the board has one for the uplink
    lan,           // the only port serves the LAN, and there is no uplink
    uplink         // the only port is the uplink
};

// An uplink as the administrator chose it. Each protocol takes the fields that it needs.
struct WanMode {
    WanProtocol protocol = WanProtocol::dhcp;
    PortMode op_mode = PortMode::own_wan_port;
    std::string ipaddr, netmask, gateway;
    std::string username, password;
    std::string apn, device, modem_proto, pincode;
};

// The WAN port's name; empty without one, none when the settings cannot be read.
std::optional<std::string> get_wan_ifname(const Uci& uci);

// The uplink's settings. Any thread may call.
class Wan {
public:
    Wan(Runner& runner, Uci& uci, const Profile& profile,
        std::string network_led = "/sys/class/leds/gl-mifi:green:net/brightness");

    // As the last read_wan_settings found them.
    WanSettings wan_settings() const { return wan_settings_.copy(); }
    void read_wan_settings();

    // Stores the settings and brings the interface up. If they cannot all be stored, none is.
    [[nodiscard]] bool set_wan_mode(const WanMode& mode);

    // The only port serves the LAN. Start-up says how it found it.
    bool wan_port_in_lan() const { return wan_port_in_lan_; }
    void set_wan_port_in_lan(bool in_lan) { wan_port_in_lan_ = in_lan; }

    // True once after the uplink was set up anew.
    bool take_wan_reconfigured() { return wan_reconfigured_.exchange(false); }

private:
    void stage_own_port(UciEdit& edit, const WanMode& mode) const;
    void stage_only_port(UciEdit& edit, const WanMode& mode) const;
    void stage_modem(UciEdit& edit, const WanMode& mode) const;
    bool give_port_to_lan(UciEdit& edit);
    bool bring_up_wan(UciEdit& edit, const WanMode& mode);
    void switch_network_led(bool on) const;

    Runner& runner_;
    Uci& uci_;
    const Profile& profile_;
    std::string network_led_;
    Guarded<WanSettings> wan_settings_{WanSettings{" ", " ", " ", " ", " ", " "}};
    std::atomic<bool> wan_port_in_lan_{true};
    std::atomic<bool> wan_reconfigured_{false};
};

}  // namespace kelvaro
