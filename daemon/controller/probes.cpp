#include "controller/probes.h"

#include <ifaddrs.h>

#include <algorithm>
#include <bitset>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "common/files.h"
#include "common/text.h"
#include "device/dns_server.h"
#include "device/placeholders.h"

namespace kelvaro {
namespace {

Ipv4 ipv4_of(const sockaddr* address) {
    sockaddr_in copy{};
    std::memcpy(&copy, address, sizeof copy);
    return Endpoint::from(copy).address;
}

std::vector<InterfaceAddress> interface_addresses() {
    ifaddrs* first = nullptr;
    if (::getifaddrs(&first) != 0) return {};
    const std::unique_ptr<ifaddrs, decltype(&::freeifaddrs)> owner(first, ::freeifaddrs);

    std::vector<InterfaceAddress> addresses;
    for (const ifaddrs* entry = first; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
        const std::bitset<32> mask(ipv4_of(entry->ifa_netmask).value());
        addresses.push_back({ipv4_of(entry->ifa_addr), static_cast<int>(mask.count())});
    }
    return addresses;
}

}  // namespace

std::optional<InterfaceAddress> wan_address_among(const std::vector<InterfaceAddress>& addresses) {
    for (const auto& address : addresses) {
        if (!is_inside_address(address.ip)) return address;
    }
    return std::nullopt;
}

std::optional<InterfaceAddress> kctrl_find_local_ip() { return wan_address_among(interface_addresses()); }

int kctrl_netmask_bits(Runner& runner) {
    const auto status = runner.output_of({"ubus", "call", "network.interface.wan", "status"});
    if (!status) return -1;
    const auto mask = runner.run({{"jsonfilter", "-e", R"(@["ipv4-address"][0].mask)"}, Output::capture, *status});
    return mask ? parse_number<int>(first_line(mask->output)).value_or(-1) : -1;
}

std::string kctrl_lan_dns(const Uci& uci) {
    const std::string option = get_lan_dns(uci);
    if (option.size() < 4) return kUnavailable;
    return option[1] == ',' ? option.substr(2) : option;
}

int kctrl_cpu_count(const std::string& interrupts) {
    const std::string titles = read_first_line(interrupts, 255).value_or("");
    return std::max(static_cast<int>(str_tokenize(titles, " \t").size()), 1);
}

MemoryUsage kctrl_mem_usage(Runner& runner) {
    const std::string table = runner.output_of({"free"}).value_or("");
    for (const auto line : split_lines(table)) {
        const auto words = str_tokenize(line, " \t");
        if (words.size() < 4 || words[0] != "Mem:") continue;
        return {leading_int(words[1]), leading_int(words[2]), leading_int(words[3])};
    }
    return {};
}

LoadAverage kctrl_load_average(int cpu_count, const std::string& loadavg) {
    const std::string line = read_first_line(loadavg, 127).value_or("");
    const auto words = str_tokenize(line, " ");
    if (words.size() < 3) return {};
    const auto per_cpu = [&](std::string_view word) {
        return std::strtof(std::string(word).c_str(), nullptr) / static_cast<float>(cpu_count);
    };
    return {per_cpu(words[0]), per_cpu(words[1]), per_cpu(words[2])};
}

}  // namespace kelvaro
