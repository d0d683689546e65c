#pragma once

#include <string>
#include <string_view>

#include "common/clock.h"
#include "common/guarded.h"
#include "common/paths.h"
#include "common/uci.h"

namespace kelvaro {

// The DHCP option as stored, such as "6,192.0.2.53"; our own address when there is none, or "Unavailable".
std::string get_lan_dns(const Uci& uci);

// Stores the comma-separated resolvers that the LAN's leases name. The DHCP server is not told.
[[nodiscard]] bool store_lan_dns(Uci& uci, const std::string& servers);

// The settings of the DNS and DHCP server. Any thread may call.
class DnsServer {
public:
    DnsServer(Runner& runner, Uci& uci, Clock& clock, std::string conf_path = paths::kDnsmasqConf);

    // The name under which guests reach the access point.
    std::string ap_domain() const { return ap_domain_.copy(); }

    // At start-up. A server that has no such name gets the built-in one, which costs its restart and 15 s.
    void load_ap_domain();

    // `name` is a host name. A new one restarts the server.
    [[nodiscard]] bool set_ap_domain(const std::string& name);

    // Sends the guests' queries to the filtering resolver at `address`, or stops that, from the server's next start.
    bool set_filter_line(bool filtering, const std::string& address);

    // Stores the LAN's resolvers and has the server hand them out.
    [[nodiscard]] bool set_lan_dns(const std::string& servers);

private:
    std::string dns_filter_server_get() const;
    bool dnsmasq_conf_set_line(std::string_view key, std::string_view line, std::string_view heading = {});
    bool dnsmasq_conf_set_line_strict(std::string_view key, std::string_view line);

    Runner& runner_;
    Uci& uci_;
    Clock& clock_;
    std::string conf_path_;
    Guarded<std::string> ap_domain_;
};

}  // namespace kelvaro
