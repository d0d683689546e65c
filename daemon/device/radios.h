// Which radios there are, and what they can do.
#pragma once

#include <string>
#include <vector>

#include "common/uci.h"

namespace kelvaro {

// The first interface of each radio.
std::vector<std::string> wifi_iface_list(Runner& runner);

// The configured channel, or "0".
std::string wifi_radio_channel(const Uci& uci, int radio);

// For each radio in order: its band, the channels it may use at once, and the configured one.
std::string get_wifi_channels_json(Runner& runner, const Uci& uci, const std::string& sysfs = "/sys");

}  // namespace kelvaro
