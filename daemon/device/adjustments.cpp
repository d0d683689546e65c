#include "device/adjustments.h"

#include <string>
#include <vector>

#include "common/crypto.h"
#include "device/uci_edit.h"

namespace kelvaro {

void radio0_htmode_fix(Uci& uci) {
    constexpr char kKey[] = "wireless.radio0.htmode";
    const auto mode = uci.uci_get(kKey);
    if (mode != "VHT80" && mode != "") return;
    uci.uci_set(kKey, "HT40+");
    uci.uci_commit_wireless();
}

void wifi_fast_roaming_setup(Uci& uci, std::size_t radio_count) {
    const std::string digits = gen_random_digits(11);
    UciEdit edit(uci);
    for (std::size_t radio = 0; radio < radio_count; ++radio) {
        const std::string network = "wireless.default_radio" + std::to_string(radio);
        if (!edit.set_if_changed(network + ".mobility_domain", "d0ba")) continue;
        edit.set_if_changed(network + ".ft_psk_generate_local", "1");
        edit.set(network + ".nasid", std::to_string(radio) + digits);
        for (const char* standard : {".ieee80211r", ".ieee80211k", ".ieee80211v"}) {
            edit.set_if_changed(network + standard, "1");
        }
    }
    if (edit.changed()) uci.uci_commit_wireless();
}

void firewall_default_rules_ensure(Uci& uci) {
    using Rule = std::vector<std::pair<const char*, const char*>>;
    const Rule rules[] = {
        {{"src", "lan"}, {"dest_port", "22"}, {"proto", "tcp"}, {"name", "Allow SSH"}, {"target", "ACCEPT"}},
        {{"src", "lan"}, {"dest_port", "67"}, {"proto", "udp"}, {"name", "Allow DHCP"}, {"target", "ACCEPT"}},
        {{"src", "lan"}, {"dest", "wan"}, {"name", "BlockAll"}, {"target", "DROP"}},
    };
    const std::string last_rule = "firewall.@rule[-1].";

    const auto turn = uci.writers_turn();
    const auto last_name = uci.uci_get(last_rule + "name");
    if (!last_name || last_name == "BlockAll") return;
    for (const auto& rule : rules) {
        // Without a rule of their own, the options would overwrite somebody else's.
        if (!uci.uci_add_rule("firewall")) return;
        for (const auto& [option, value] : rule) uci.uci_set(last_rule + option, value);
        uci.uci_commit("firewall");
    }
}

}  // namespace kelvaro
