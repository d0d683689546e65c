#include "firewall/start_up.h"

#include "common/settings.h"
#include "firewall/chain.h"
#include "firewall/walled_garden.h"

namespace kelvaro {
namespace {

void ensure_chain(Runner& runner, const Chain& chain, const Chain& parent) {
    if (chain.listing_holds(runner, "No chain/target/match")) chain.command(runner, "-N");
    if (!parent.listing_holds(runner, chain.name)) parent.insert(runner, chain.jump());
}

void remove_block_all_once(Runner& runner) {
    for (const char* protocol : {"tcp", "udp"}) {
        runner.iptables_run(R"(-D zone_lan_forward -p %s -m comment --comment "!fw3: BlockAll" -j zone_wan_dest_DROP)",
                            {protocol});
    }
}

}  // namespace

void ensure_garden_chains(Runner& runner) {
    ensure_chain(runner, kPreWhitelist, kPrerouting);
    ensure_chain(runner, kForwWhitelist, kForward);
}

void rebuild_admin_chain(Runner& runner, const std::string& wan_port) {
    kPreAdmin.destroy(runner, kPrerouting);
    kPreAdmin.command(runner, "-N");
    kPrerouting.insert(runner, kPreAdmin.jump());
    // The base system takes whatever reaches it translated for a port redirection of its own.
    const auto to_server = [&](const char* match, const char* target) {
        kPreAdmin.insert(runner, off_the_wan(match, target, wan_port), {wan_port});
    };
    to_server("-d 10.200.1.1 -p tcp --dport 80", "-j DNAT --to-destination 10.200.0.1:80");
    to_server("-d 10.200.0.1 -p tcp --dport 8089", "-j DNAT --to-destination 10.200.0.1:80");
    to_server("-d 10.200.2.1 -p tcp --dport 80", "-j DNAT --to-destination 10.200.0.1:8080");
}

void open_builtin_garden(Runner& runner) {
    for (const char* host : settings::kBuiltinGardenAddresses) {
        for (const Ipv4 address : resolve_host(host)) whitelist_host(runner, GardenChange::open, address);
    }
}

void remove_block_all_rules(Runner& runner, Clock& clock) {
    remove_block_all_once(runner);
    clock.pause(std::chrono::seconds(1));
    remove_block_all_once(runner);
}

}  // namespace kelvaro
