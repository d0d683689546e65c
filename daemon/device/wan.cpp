#include "device/wan.h"

#include <fcntl.h>

#include <algorithm>
#include <vector>

#include "common/files.h"
#include "common/settings.h"
#include "common/text.h"
#include "common/unique_fd.h"
#include "device/modems.h"
#include "device/placeholders.h"
#include "device/uci_edit.h"

namespace kelvaro {
namespace {

constexpr std::string_view kModemProtocols[] = {"3g", "ncm", "qmi", "mbim", "hso"};

bool is_modem_protocol(std::string_view protocol) {
    return std::count(std::begin(kModemProtocols), std::end(kModemProtocols), protocol) > 0;
}

// The options that a protocol's fields show, in order. A null stands for a field that is always empty.
std::vector<const char*> shown_options(std::string_view protocol) {
    if (protocol == "dhcp") return {nullptr, "ifname", nullptr, nullptr, nullptr};
    if (protocol == "static") return {"ipaddr", "netmask", "gateway"};
    if (protocol == "pppoe") return {"username", "password"};
    if (is_modem_protocol(protocol)) return {"apn", "device", "username", "password", "pincode"};
    return {};
}

// False when the settings could not be read.
bool read_fields(const Uci& uci, WanSettings& slots) {
    constexpr std::size_t kLongestSlot = 79;
    const auto options = shown_options(slots[0]);
    if (!options.empty()) std::fill(slots.begin() + 1, slots.end(), " ");
    for (std::size_t i = 0; i < options.size(); ++i) {
        if (!options[i]) continue;
        const auto value = uci.uci_get(std::string("network.wan.") + options[i]);
        slots[i + 1] += value == "" ? kEmptyOption : value.value_or(kUnavailable).substr(0, kLongestSlot - 1);
        if (!value) return false;
    }
    // Only settings that could be read say that the others are empty.
    for (std::size_t i = 0; i < options.size(); ++i) {
        if (!options[i]) slots[i + 1] += kEmptyOption;
    }
    return true;
}

void start_wan_afresh(UciEdit& edit) {
    edit.remove("network.wan");
    edit.set("network.wan", "interface");
}

void stage_addresses(UciEdit& edit, const WanMode& mode) {
    edit.set_unless_empty("network.wan.ipaddr", mode.ipaddr);
    edit.set_unless_empty("network.wan.netmask", mode.netmask);
    edit.set_unless_empty("network.wan.gateway", mode.gateway);
    edit.set("network.wan.dns", settings::static_wan_dns);
}

void stage_account(UciEdit& edit, const WanMode& mode) {
    edit.set_unless_empty("network.wan.username", mode.username);
    edit.set_unless_empty("network.wan.password", mode.password);
}

void stage_pppoe(UciEdit& edit, const WanMode& mode, const std::string& port) {
    edit.set("network.wan.proto", "pppoe");
    stage_account(edit, mode);
    edit.set("network.wan.ifname", port);
}

std::string rndis_interface(Runner& runner) {
    const std::string name = rndis_ifname_get(runner);
    return name.size() >= 4 && (starts_with(name, "usb") || starts_with(name, "eth")) ? name : "usb0";
}

}  // namespace

std::optional<std::string> get_wan_ifname(const Uci& uci) {
    for (const char* key : {"network.wan._orig_ifname", "network.wan.ifname"}) {
        if (auto name = uci.uci_get(key); name != "") return name;
    }
    return uci.uci_get("network.wan.device");
}

Wan::Wan(Runner& runner, Uci& uci, const Profile& profile, std::string network_led)
    : runner_(runner), uci_(uci), profile_(profile), network_led_(std::move(network_led)) {}

void Wan::read_wan_settings() {
    // Staged values can be read too, and half of another writer's are nothing to show.
    const auto turn = uci_.writers_turn();
    const std::string protocol = uci_.uci_get("network.wan.proto").value_or("");
    WanSettings slots = wan_settings();
    slots[0] = protocol.empty() ? kUnavailable : protocol;
    if (read_fields(uci_, slots)) {
        const bool rndis = protocol == "dhcp" && !uci_.uci_get("network.wan.is_rndis").value_or("").empty();
        if (rndis) slots[0] = "rndis";
        if (rndis || is_modem_protocol(protocol)) switch_network_led(true);
    }
    *wan_settings_.lock() = slots;
}

bool Wan::set_wan_mode(const WanMode& mode) {
    UciEdit edit(uci_);
    switch_network_led(false);
    if (mode.protocol == WanProtocol::usb_modem) {
        stage_modem(edit, mode);
    } else if (mode.op_mode == PortMode::own_wan_port) {
        stage_own_port(edit, mode);
    } else if (mode.op_mode == PortMode::uplink) {
        stage_only_port(edit, mode);
    } else {
        return give_port_to_lan(edit);
    }
    return bring_up_wan(edit, mode);
}

void Wan::stage_own_port(UciEdit& edit, const WanMode& mode) const {
    const std::string& port = profile_.wan_port;
    start_wan_afresh(edit);
    if (mode.protocol == WanProtocol::pppoe) {
        edit.set("network.wan._orig_bridge", "false");
        edit.set("network.wan._orig_ifname", port);
        stage_pppoe(edit, mode, port);
    } else if (mode.protocol == WanProtocol::static_address) {
        edit.set("network.wan.ifname", port);
        edit.set("network.wan.proto", "static");
        edit.set("network.wan._orig_ifname", port);
        edit.set("network.wan._orig_bridge", "false");
        stage_addresses(edit, mode);
    } else {
        edit.set("network.wan.ifname", port);
        edit.set("network.wan.proto", "dhcp");
    }
}

void Wan::stage_only_port(UciEdit& edit, const WanMode& mode) const {
    const std::string& port = profile_.lan_orig_port;
    // These two wait for the firewall's next commit.
    edit.set("firewall.@zone[1].input", "ACCEPT");
    edit.set("firewall.@zone[1].forward", "ACCEPT");
    edit.remove("network.lan.ifname");
    edit.set("network.wan", "interface");
    edit.set("network.wan.ifname", port);
    if (mode.protocol == WanProtocol::pppoe) {
        stage_pppoe(edit, mode, port);
    } else if (mode.protocol == WanProtocol::static_address) {
        edit.set("network.wan.proto", "static");
        stage_addresses(edit, mode);
    } else {
        edit.set("network.wan.proto", "dhcp");
    }
}

void Wan::stage_modem(UciEdit& edit, const WanMode& mode) const {
    start_wan_afresh(edit);
    if (mode.modem_proto == "rndis") {
        edit.set("network.wan.ifname", rndis_interface(runner_));
        edit.set("network.wan.proto", "dhcp");
        edit.set("network.wan.is_rndis", "yes");
        edit.set("network.wan._orig_ifname", profile_.wan_port);
        return;
    }
    const bool dial_up = mode.modem_proto == "ppp";
    edit.set("network.wan.device", "/dev/" + mode.device);
    edit.set("network.wan._orig_ifname", profile_.wan_port);
    if (dial_up) edit.set("network.wan.service", "umts");
    edit.set("network.wan.proto", dial_up ? "3g" : mode.modem_proto);
    edit.set_unless_empty("network.wan.apn", mode.apn);
    stage_account(edit, mode);
    edit.set_unless_empty("network.wan.pincode", mode.pincode);
}

bool Wan::give_port_to_lan(UciEdit& edit) {
    edit.remove("network.wan");
    edit.set("network.lan.ifname", profile_.lan_orig_port);
    if (!edit.ok() || !edit.commit("network")) return false;
    wan_port_in_lan_ = true;
    return runner_.succeeds({"ifup", "lan"});
}

bool Wan::bring_up_wan(UciEdit& edit, const WanMode& mode) {
    if (!edit.ok() || !edit.commit("network")) return false;
    wan_reconfigured_ = true;
    const bool up = runner_.succeeds({"ifup", "wan"});
    if (mode.protocol == WanProtocol::usb_modem) {
        switch_network_led(true);
    } else if (mode.op_mode == PortMode::uplink) {
        wan_port_in_lan_ = false;
    }
    return up;
}

// Only one board has this LED, so failing is the usual outcome.
void Wan::switch_network_led(bool on) const {
    const UniqueFd brightness(::open(network_led_.c_str(), O_WRONLY | O_CLOEXEC));
    if (brightness) static_cast<void>(write_all(brightness.get(), on ? "1" : "0"));
}

}  // namespace kelvaro
