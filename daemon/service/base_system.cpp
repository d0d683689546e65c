#include "service/base_system.h"

#include "clients/slot_plan.h"
#include "common/address.h"
#include "common/crypto.h"
#include "common/encoding.h"
#include "common/files.h"
#include "common/log.h"
#include "common/text.h"
#include "device/adjustments.h"
#include "device/wan.h"

namespace kelvaro {
namespace {

struct LanSettings {
    const char* limit;
    const char* start;    // of which the base system keeps the host bits
    const char* netmask;  // none for the size that is shipped
};

LanSettings lan_settings(LanSize size) {
    if (size == LanSize::small) return {"150", "100", "255.255.255.0"};
    if (size == LanSize::medium) return {"1022", "3232246785", "255.255.252.0"};
    return {"16382", "180879361", nullptr};
}

bool changes(Uci& uci, const std::string& key, const std::string& value) {
    return uci.uci_set_if_changed(key, value) == UciChange::made;
}

// Every address that has a slot may hold a lease. The DHCP server's own bound, 1,000, is that of a home.
std::string lease_max(const Profile& profile) { return std::to_string(SlotPlan(profile.total_memory_mb).size()); }

// `service` is a function of the base system's login shell, and no program of ours can call it.
void restart_service(Runner& runner, const char* init_script) {
    if (!runner.succeeds({init_script, "restart"})) KELVARO_LOG(LOG_ERR, "%s restart failed", init_script);
}

}  // namespace

void correct_network(Runner& runner, const Uci& uci) {
    if (uci.uci_get("network.@device[0]") == "device") runner.run({shell("/etc/board.d/04_net_correction")});
}

void reset_usb_modems(Runner& runner) {
    runner.run({shell("usbmode -s -v > /dev/null")});
    runner.run({shell("killall uqmi")});
}

void ensure_unique_lan_mac(Runner& runner, Uci& uci, Profile& profile) {
    constexpr char kKey[] = "network.lan.macaddr";
    if (profile.board_model != "TP-LINK TL-WR940N v6" || !uci.uci_get(kKey).value_or("").empty()) return;

    const std::string maker = str_replace(profile.gateway_mac.substr(0, 9), "-", "");
    const auto mac = Mac::parse(maker + to_hex(random_bytes(3)));
    if (!mac || !changes(uci, kKey, mac->colons())) return;
    profile.gateway_mac = mac->dashed();
    uci.uci_commit("network");
    runner.succeeds({"/etc/init.d/network", "reload"});
}

bool find_port_layout(Uci& uci, Profile& profile) {
    constexpr char kOriginalPorts[] = "network.lan._orig_ifname";
    profile.wan_port = get_wan_ifname(uci).value_or("");
    profile.lan_orig_port = uci.uci_get(kOriginalPorts).value_or("");
    std::string lan_port = uci.uci_get("network.lan.ifname").value_or("");
    if (lan_port.empty()) lan_port = uci.uci_get("network.lan.device").value_or("");

    if (!profile.wan_port.empty()) {
        profile.port_mode_known = lan_port.empty() || lan_port == profile.wan_port;
        return !lan_port.empty();
    }
    // Remembered, so that the port can become the uplink later and be given back.
    if (profile.lan_orig_port.empty()) {
        if (!uci.uci_set(kOriginalPorts, lan_port)) return true;
        profile.lan_orig_port = lan_port;
    }
    profile.port_mode_known = true;
    return true;
}

double kctrl_mem_total_mb(const std::string& meminfo) {
    const std::string text = read_file(meminfo).value_or("");
    for (const auto line : split_lines(text)) {
        const auto words = str_tokenize(line, " \t");
        if (words.size() > 1 && words[0] == "MemTotal:") return leading_int(words[1]) / 1024.0;
    }
    return 0.0;
}

bool size_lan(Runner& runner, Uci& uci, const Profile& profile) {
    const LanSize size = lan_size(profile.total_memory_mb);
    const LanSettings wanted = lan_settings(size);

    const bool new_limit = changes(uci, "dhcp.lan.limit", wanted.limit);
    if (new_limit) uci.uci_set_if_changed("dhcp.lan.start", wanted.start);
    const bool new_lease_max = changes(uci, "dhcp.@dnsmasq[0].dhcpleasemax", lease_max(profile));
    const bool new_netmask = wanted.netmask != nullptr && changes(uci, "network.lan.netmask", wanted.netmask);
    if (!new_limit && !new_netmask) {
        if (new_lease_max) {
            uci.uci_commit("dhcp");
            restart_service(runner, "/etc/init.d/dnsmasq");
        }
        if (size != LanSize::small) wifi_fast_roaming_setup(uci, profile.wifi_ifaces.size());
        return false;
    }

    if (new_limit) {
        uci.uci_commit("dhcp");
        runner.succeeds({"/etc/init.d/odhcpd", "restart"});
    }
    if (wanted.netmask == nullptr) {
        restart_service(runner, "/etc/init.d/dnsmasq");
        KELVARO_INFO("odhcpd restart");
    } else {
        uci.uci_commit();
        // The DNS server hands out the pool of the LAN as it finds it, so it comes second.
        restart_service(runner, "/etc/init.d/network");
        restart_service(runner, "/etc/init.d/dnsmasq");
        KELVARO_INFO("service network restart");
    }
    return true;
}

void show_hidden_ssid(Runner& runner, const Uci& uci) {
    if (uci.uci_get("wireless.radio0.hidden") == "1") runner.run({shell("/etc/init.d/hiddessid show_ssid")});
}

}  // namespace kelvaro
