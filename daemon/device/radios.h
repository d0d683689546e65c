// Which radios there are, and what they can do.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/uci.h"

namespace kelvaro {

struct PhyChannel {
    std::string frequency;  // MHz
    std::string number;
    int max_power = 0;   // dBm
    bool no_ir = false;  // the radio may not be the first to send on it
};

// The channels in what "iw phy NAME info" prints that are neither disabled nor shared with radar.
std::vector<PhyChannel> usable_channels(std::string_view phy_info);

// The first interface of each radio.
std::vector<std::string> wifi_iface_list(Runner& runner);

// The configured channel, or "0".
std::string wifi_radio_channel(const Uci& uci, int radio);

// For each radio in order, the channels that it may use at once.
std::vector<std::vector<PhyChannel>> radio_channels(Runner& runner, const std::string& sysfs = "/sys");

// For each radio in order: its band, the channels it may use at once, and the configured one.
std::string get_wifi_channels_json(Runner& runner, const Uci& uci, const std::string& sysfs = "/sys");

}  // namespace kelvaro
