#include "controller/discovery.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "common/text.h"

namespace kelvaro {
namespace {

Ipv4 network_of(Ipv4 ip, int prefix) {
    const std::uint64_t mask = ~std::uint64_t{0} << (32 - std::clamp(prefix, 0, 32));
    return Ipv4(ip.value() & static_cast<std::uint32_t>(mask));
}

}  // namespace

std::vector<Ipv4> kctrl_discover_sweep(Runner& runner, InterfaceAddress wan) {
    const Argv sweep{"fping", "-g", "-4", network_of(wan.ip, wan.prefix).text() + '/' + std::to_string(wan.prefix)};
    std::puts(join(sweep, " ").c_str());
    const std::string replies = runner.output_of(sweep).value_or("");

    std::set<Ipv4> hosts{wan.ip};
    for (const auto line : split_lines(replies)) {
        const auto host = Ipv4::parse(line.substr(0, line.find(' ')));
        if (host && contains(line, "is alive")) hosts.insert(*host);
    }
    return {hosts.begin(), hosts.end()};
}

std::vector<Ipv4> kctrl_discover_arp(const std::vector<ArpEntry>& neighbours, InterfaceAddress wan) {
    std::set<Ipv4> hosts;
    for (const ArpEntry& entry : neighbours) {
        if (entry.mac != Mac() && network_of(entry.ip, wan.prefix) == network_of(wan.ip, wan.prefix)) {
            hosts.insert(entry.ip);
        }
    }
    return {hosts.begin(), hosts.end()};
}

}  // namespace kelvaro
