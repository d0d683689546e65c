// What the component finds out about the system that it runs on.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/address.h"
#include "common/uci.h"
#include "controller/status_messages.h"

namespace kelvaro {

struct InterfaceAddress {
    Ipv4 ip;
    int prefix = 32;
};

// The first that is neither the loopback address nor our own on the LAN or a staff network.
std::optional<InterfaceAddress> wan_address_among(const std::vector<InterfaceAddress>& addresses);
std::optional<InterfaceAddress> kctrl_find_local_ip();

// The WAN prefix length as the base system knows it, or -1.
int kctrl_netmask_bits(Runner& runner);

// The resolvers that the LAN's leases name.
std::string kctrl_lan_dns(const Uci& uci);

int kctrl_cpu_count(const std::string& interrupts = "/proc/interrupts");
MemoryUsage kctrl_mem_usage(Runner& runner);
LoadAverage kctrl_load_average(int cpu_count, const std::string& loadavg = "/proc/loadavg");

}  // namespace kelvaro
