// What start-up needs of the base system, and how it gets it.
#pragma once

#include <string>

#include "common/process.h"
#include "common/uci.h"
#include "config/profile.h"

namespace kelvaro {

// Gives a board with a single Ethernet port the network settings that suit it.
void correct_network(Runner& runner, const Uci& uci);

// Switches USB modems from their storage mode, and ends a query that hangs on one.
void reset_usb_modems(Runner& runner);

// Every unit of one model comes with the same LAN address, which is the access point's identity. Gives it its own.
void ensure_unique_lan_mac(Runner& runner, Uci& uci, Profile& profile);

// Fills in the profile's ports. True when the WAN port is bridged into the LAN.
bool find_port_layout(Uci& uci, Profile& profile);

// MemTotal in MB, or 0 when it cannot be read.
double kctrl_mem_total_mb(const std::string& meminfo = "/proc/meminfo");

// Fits the LAN and its leases to the device's memory. True when that changed a setting: the daemon must start again.
[[nodiscard]] bool size_lan(Runner& runner, Uci& uci, const Profile& profile);

void show_hidden_ssid(Runner& runner, const Uci& uci);

}  // namespace kelvaro
