#include "firewall/walled_garden.h"

#include <utility>

#include "firewall/chain.h"

namespace kelvaro {

void whitelist_host(Runner& runner, GardenChange change, Ipv4 address) {
    const std::pair<Chain, std::string> rules[] = {
        {kPreWhitelist, in_any_state("-d %s -j ACCEPT")},
        {kForwWhitelist, "-s %s -j ACCEPT"},
        {kForwWhitelist, "-d %s -j ACCEPT"},
    };
    for (const auto& [chain, rule] : rules) chain.remove(runner, rule, {address.text()});
    if (change == GardenChange::close) return;
    for (const auto& [chain, rule] : rules) chain.insert(runner, rule, {address.text()});
}

}  // namespace kelvaro
