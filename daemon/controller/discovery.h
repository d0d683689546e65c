// Finds the hosts of the WAN subnet. Both lists are sorted.
#pragma once

#include <vector>

#include "common/arp.h"
#include "common/process.h"
#include "controller/probes.h"

namespace kelvaro {

// Pings every address, which also makes us known to the access points that are already running. Our own address is
// always among the result: the ARP table will never show it, and without it we could not find that we are master.
std::vector<Ipv4> kctrl_discover_sweep(Runner& runner, InterfaceAddress wan);

std::vector<Ipv4> kctrl_discover_arp(const std::vector<ArpEntry>& neighbours, InterfaceAddress wan);

}  // namespace kelvaro
