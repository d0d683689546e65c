#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/address.h"
#include "common/unique_fd.h"

namespace kelvaro {

struct ArpEntry {
    Ipv4 ip;
    Mac mac;  // all zeros while the entry is incomplete
    std::string device;
};

// The kernel's neighbour table. It keeps no state of its own, so any thread may ask at any time.
class ArpTable {
public:
    explicit ArpTable(std::string lan_bridge, std::string path = "/proc/net/arp");

    std::vector<ArpEntry> entries() const;

    std::optional<Mac> arp_get_mac(Ipv4 ip) const;

    // Only stations on the LAN bridge count.
    std::optional<Ipv4> arp_get_ip(const Mac& mac) const;

private:
    std::optional<Mac> ask_bridge(Ipv4 ip) const;

    std::string lan_bridge_;
    std::string path_;
    UniqueFd socket_;
};

}  // namespace kelvaro
