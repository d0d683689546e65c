#include "device/dns_server.h"

#include <algorithm>

#include "common/address.h"
#include "common/files.h"
#include "common/settings.h"
#include "common/text.h"
#include "device/placeholders.h"
#include "device/uci_edit.h"

namespace kelvaro {
namespace {

constexpr char kInitScript[] = "/etc/init.d/dnsmasq";
constexpr char kLocalNameKey[] = "dhcp.@dnsmasq[0].server";
constexpr char kLanOptionKey[] = "dhcp.lan.dhcp_option";

std::string pointing_at_us(const std::string& name) { return '/' + name + '/' + kGatewayAddress.text(); }

// The option opens the line, as the DNS server reads it after blanks, or opens it commented out, as the filter line is
// while filtering is off. Elsewhere in a line the text belongs to another option, such as "listen-address=" or
// "rev-server=", or to a remark.
bool is_option_line(std::string_view line, std::string_view key) {
    line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
    if (starts_with(line, "#")) line.remove_prefix(1);
    return starts_with(line, key);
}

}  // namespace

std::string get_lan_dns(const Uci& uci) {
    const std::string option = uci.uci_get(kLanOptionKey).value_or(kUnavailable);
    return option.empty() ? kGatewayAddress.text() : option;
}

bool store_lan_dns(Uci& uci, const std::string& servers) {
    UciEdit edit(uci);
    edit.set(kLanOptionKey, "6," + servers);
    edit.set("dhcp.lan.ra_management", "1");
    return edit.ok() && edit.commit("dhcp");
}

DnsServer::DnsServer(Runner& runner, Uci& uci, Clock& clock, std::string conf_path)
    : runner_(runner), uci_(uci), clock_(clock), conf_path_(std::move(conf_path)) {}

void DnsServer::load_ap_domain() {
    std::string name = dns_filter_server_get();
    if (name.empty() &&
        uci_.uci_set_if_changed(kLocalNameKey, pointing_at_us(settings::kLocalPortalHost)) == UciChange::made) {
        uci_.uci_commit("dhcp");
        runner_.succeeds({kInitScript, "restart"});
        clock_.pause(std::chrono::seconds(15));
        name = dns_filter_server_get();
    }
    *ap_domain_.lock() = name;
}

bool DnsServer::set_ap_domain(const std::string& name) {
    UciEdit edit(uci_);
    if (!edit.set_if_changed(kLocalNameKey, pointing_at_us(name))) return edit.ok();
    if (!edit.commit("dhcp")) return false;
    *ap_domain_.lock() = name;
    return dnsmasq_conf_set_line("address=", "address=" + pointing_at_us(name) + '\n') &&
           runner_.succeeds({kInitScript, "restart"});
}

bool DnsServer::set_filter_line(bool filtering, const std::string& address) {
    return dnsmasq_conf_set_line_strict(
        "server=", filtering ? "server=" + address + '\n' : str_format("#server=%s\n", settings::kRadiusAddressA));
}

bool DnsServer::set_lan_dns(const std::string& servers) {
    return servers == get_lan_dns(uci_) || (store_lan_dns(uci_, servers) && runner_.succeeds({kInitScript, "reload"}));
}

std::string DnsServer::dns_filter_server_get() const {
    constexpr std::size_t kLongestName = 63;
    const std::string entry = uci_.uci_get(kLocalNameKey).value_or("");
    const auto fields = split(entry, '/');
    return fields.size() > 1 ? std::string(fields[1].substr(0, kLongestName)) : "";
}

bool DnsServer::dnsmasq_conf_set_line(std::string_view key, std::string_view line, std::string_view heading) {
    const auto is_key_line = [key](std::string_view old_line) { return is_option_line(old_line, key); };
    return edit_file(conf_path_, [&](const std::string& text) { return set_line(text, is_key_line, line, heading); });
}

bool DnsServer::dnsmasq_conf_set_line_strict(std::string_view key, std::string_view line) {
    return dnsmasq_conf_set_line(key, line, "strict-order\n");
}

}  // namespace kelvaro
