#include "common/arp.h"

#include <net/if_arp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cstring>

#include "common/files.h"
#include "common/text.h"

namespace kelvaro {

ArpTable::ArpTable(std::string lan_bridge, std::string path)
    : lan_bridge_(std::move(lan_bridge)),
      path_(std::move(path)),
      socket_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {}

std::vector<ArpEntry> ArpTable::entries() const {
    enum Column { kAddress, kType, kFlags, kHardwareAddress, kMask, kDevice, kColumns };
    const std::string table = read_file(path_).value_or("");
    std::vector<ArpEntry> entries;
    for (const auto line : split_lines(table)) {
        const auto words = str_tokenize(line, " ");
        if (words.size() != kColumns) continue;
        const auto ip = Ipv4::parse(words[kAddress]);
        const auto mac = Mac::parse(words[kHardwareAddress]);
        if (ip && mac) entries.push_back({*ip, *mac, std::string(words[kDevice])});
    }
    return entries;
}

std::optional<Mac> ArpTable::arp_get_mac(Ipv4 ip) const {
    // An entry that is still being resolved has no address yet, and would lump its stations together.
    const auto known = [](const std::optional<Mac>& mac) { return mac && *mac != Mac() ? mac : std::nullopt; };
    // Printing the whole table costs more than the rest of a redirect, and nearly every guest is on the bridge.
    if (const auto mac = ask_bridge(ip)) return known(mac);
    for (const auto& entry : entries()) {
        if (entry.ip == ip) return known(entry.mac);
    }
    return std::nullopt;
}

std::optional<Ipv4> ArpTable::arp_get_ip(const Mac& mac) const {
    for (const auto& entry : entries()) {
        if (entry.mac == mac && entry.device == lan_bridge_) return entry.ip;
    }
    return std::nullopt;
}

std::optional<Mac> ArpTable::ask_bridge(Ipv4 ip) const {
    arpreq request{};
    const sockaddr_in address = Endpoint{ip, 0}.socket_address();
    std::memcpy(&request.arp_pa, &address, sizeof address);
    lan_bridge_.copy(request.arp_dev, sizeof request.arp_dev - 1);
    if (::ioctl(socket_.get(), SIOCGARP, &request) != 0) return std::nullopt;
    return Mac::from(request.arp_ha);
}

}  // namespace kelvaro
