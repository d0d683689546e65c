#include "firewall/captive_chains.h"

#include "common/text.h"
#include "firewall/chain.h"

namespace kelvaro {
namespace {

// From the LAN a connection opens only by the rules that say so and by our other chains. Else a guest who has not
// logged in would send the first packets of anything anywhere, and datagrams to a host that never answers are all
// first.
constexpr const char* kNewOffTheLan = "! -i %s -m conntrack --ctstate NEW -j ACCEPT";

void accept_before_login(Runner& runner, const Profile& profile, const CaptiveSettings& settings) {
    const auto accept = [&](const std::string& match, std::string_view value = {}) {
        kPreHsinit.append(runner, in_any_state(match + " -j ACCEPT"), {value});
    };
    accept("-p 6 --dport 22 -i %s", profile.wan_port);
    accept("-p 17 --dport 4445 -i %s", profile.wan_port);
    accept("-p 17 --dport 4446 -i %s", profile.wan_port);
    accept("-p 6 -d 10.200.0.1 --dport 22");
    accept("-p 6 -d 10.200.0.1 --dport 8080");
    accept("-p 17 --dport 67");
    for (const auto& server : settings.radius_servers) accept("-p 17 -d %s --dport 1812", server);
    // The redirects catch the WAN's packets too, and would swallow the servers' Disconnect-Requests.
    for (const Ipv4 server : settings.radius_peers) accept("-p 17 -s %s --dport 3799", server.text());
    for (const Ipv4 server : settings.dns_servers) accept("-p 17 -d %s --dport 53", server.text());
}

// The web goes to the portal, and everything else to port 84, where nothing listens.
void redirect_the_rest(Runner& runner, const Profile& profile, const CaptiveSettings& settings) {
    const auto redirect = [&](const char* rule) { kPreHsinit.append(runner, in_any_state(rule)); };
    const auto to_server = [&](const char* match, const char* target) {
        kPreHsinit.append(runner, in_any_state(off_the_wan(match, target, profile.wan_port)), {profile.wan_port});
    };
    redirect("-p 6 --dport 1:79 -j REDIRECT --to-ports 84");
    to_server("-p 6 --dport 80", "-j REDIRECT --to-port 8081");
    if (profile.large_memory() && settings.redirect_https) {
        to_server("-p 6 --dport 443", "-j REDIRECT --to-ports 8082");
    } else if (profile.large_memory()) {
        to_server("-p 6 --dport 443 -d 10.200.0.1", "-j REDIRECT --to-ports 8082");
        redirect("-p 6 --dport 443 -j REDIRECT --to-ports 84");
    }
    redirect("-p 6 --dport 81:442 -j REDIRECT --to-ports 84");
    redirect("-p 6 --dport 444:8080 -j REDIRECT --to-ports 84");
    redirect("-p 6 --dport 8083:65535 -j REDIRECT --to-ports 84");
    redirect("-p 17 --dport 1:65535 -j REDIRECT --to-ports 84");
}

void build_prelogin_chain(Runner& runner, const Profile& profile, const CaptiveSettings& settings) {
    kPreHsinit.command(runner, "-N");
    kPrerouting.append(runner, kPreHsinit.jump());
    accept_before_login(runner, profile, settings);
    redirect_the_rest(runner, profile, settings);
}

// It comes before the guests' own rules, so the logout address is ours for those who are logged in too.
void build_logout_chain(Runner& runner, const Profile& profile) {
    kPreLogoff.command(runner, "-N");
    kPrerouting.insert(runner, kPreLogoff.jump());
    const auto to_server = [&](const char* match, const char* target) {
        kPreLogoff.insert(runner, in_any_state(off_the_wan(match, target, profile.wan_port)), {profile.wan_port});
    };
    to_server("-p 6 --dport 80 --dst 1.0.0.0", "-j REDIRECT --to-port 8081");
    if (profile.large_memory()) to_server("-p 6 --dport 443 --dst 1.0.0.0", "-j REDIRECT --to-port 8082");
}

// The base system refuses whatever comes from the WAN unasked, and a Disconnect-Request is that.
void build_input_chain(Runner& runner, const CaptiveSettings& settings) {
    kInputHsinit.command(runner, "-N");
    kInput.insert(runner, kInputHsinit.jump());
    for (const Ipv4 server : settings.radius_peers) {
        kInputHsinit.append(runner, "-p 17 -s %s --dport 3799 -j ACCEPT", {server.text()});
    }
}

void build_forwarding_chain(Runner& runner, const Profile& profile, const CaptiveSettings& settings) {
    const auto accept = [&](const std::string& match, std::string_view value = {}) {
        kForwHsinit.insert(runner, match + " -j ACCEPT", {value});
    };
    runner.iptables_run("-P FORWARD DROP");
    kForwHsinit.command(runner, "-N");
    kForward.insert(runner, kForwHsinit.jump());
    kForwHsinit.insert(runner, kNewOffTheLan, {profile.lan_bridge});
    // Stations of an open staff network are guests too, though not on the bridge, and past our chains the base system
    // forwards all that they send.
    if (settings.staff_wifi_open) {
        for (const auto& radio : profile.wifi_ifaces) {
            kForwHsinit.insert(runner, "-i %s-1 -j DROP", {radio});
            kForwHsinit.insert(runner, "-i %s-1 " + kForwWhitelist.jump(), {radio});
        }
    }
    for (const Ipv4 server : settings.dns_servers) {
        // With filtering on, only the first datagram of each query's flow has ever passed here before login.
        const char* states = settings.dns_filtering ? "NEW" : "NEW,ESTABLISHED";
        accept(str_format("-p 17 --sport 1024:65535 -d %%s --dport 53 -m conntrack --ctstate %s", states),
               server.text());
    }
    for (const auto& server : settings.radius_servers) {
        accept("-p 17 --sport 1024:65535 -d %s --dport 3799 -m conntrack --ctstate NEW,ESTABLISHED", server);
    }
    accept("-p 17 --sport 53 --dport 1024:65535 -m conntrack --ctstate ESTABLISHED");
    accept("-p 17 --sport 3799 --dport 1024:65535 -m conntrack --ctstate ESTABLISHED");
    accept("-p 17 --sport 1024:65535 --dport 4445 -m conntrack --ctstate NEW,ESTABLISHED -i %s", profile.wan_port);
    accept("-p 17 --sport 1024:65535 --dport 4446 -m conntrack --ctstate NEW,ESTABLISHED -i %s", profile.wan_port);
    accept("-p 6 --sport 1024:65535 --dport 22 -m conntrack --ctstate NEW,ESTABLISHED -i %s", profile.wan_port);
}

// `change` is Chain::remove or Chain::append. While these stand, the base system forwards every open connection.
void change_base_forwarding(Runner& runner, const Profile& profile, decltype(&Chain::append) change) {
    const std::pair<const char*, std::string_view> rules[] = {
        {R"(-m comment --comment "!fw3: user chain for forwarding" -j forwarding_rule)", {}},
        {R"(-m conntrack --ctstate RELATED,ESTABLISHED -m comment --comment "!fw3" -j ACCEPT)", {}},
        {R"(-i %s -m comment --comment "!fw3" -j zone_lan_forward)", profile.lan_bridge},
        {R"(-i %s -m comment --comment "!fw3" -j zone_wan_forward)", profile.wan_port},
        {R"(-m comment --comment "!fw3" -j reject)", {}},
    };
    for (const auto& [rule, interface] : rules) (kForward.*change)(runner, rule, {interface});
}

void build_client_chains(Runner& runner) {
    kPreHsdev.command(runner, "-N");
    kPrerouting.insert(runner, "4 " + kPreHsdev.jump());  // after the logout, administration and garden chains
    kPostHsdev.command(runner, "-N");
    kPostrouting.insert(runner, kPostHsdev.jump());
    kForwHsdev.command(runner, "-N");
    kForward.insert(runner, kForwHsdev.jump());
}

// Staff behind a passphrase pass; on an open network they reach only their gateway until they log in.
void accept_staff_networks(Runner& runner, const Profile& profile, bool open_network) {
    int number = 55;
    for (const auto& radio : profile.wifi_ifaces) {
        const std::string net = str_format("192.168.%d.", number++);
        const std::string from = "-s " + net + "0/24 -i %s-1" + (open_network ? " -d " + net + "1" : "") + " -j ACCEPT";
        const std::string to = "-d " + net + "0/24 -o %s-1" + (open_network ? " -s " + net + "1" : "") + " -j ACCEPT";
        kPreHsdev.insert(runner, from, {radio});
        kPostHsdev.insert(runner, to, {radio});
        kForwHsdev.insert(runner, from, {radio});
        kForwHsdev.insert(runner, to, {radio});
    }
}

void destroy_all_but_forwarding(Runner& runner) {
    kPreHsdev.destroy(runner, kPrerouting);
    kPostHsdev.destroy(runner, kPostrouting);
    kForwHsdev.destroy(runner, kForward);
    kInputHsinit.destroy(runner, kInput);
    kPreHsinit.destroy(runner, kPrerouting);
    kPreLogoff.destroy(runner, kPrerouting);
}

// Wherever a build or a teardown was cut short, one of these three is left.
bool leftovers_present(Runner& runner) {
    return kPreHsinit.listing_holds(runner, "Chain ") || kPreLogoff.listing_holds(runner, "Chain ") ||
           kForwHsinit.listing_holds(runner, "Chain ");
}

}  // namespace

void build_captive_chains(Runner& runner, const Profile& profile, const CaptiveSettings& settings) {
    if (leftovers_present(runner)) {
        destroy_all_but_forwarding(runner);
        kForwHsinit.destroy(runner, kForward);
    }
    build_prelogin_chain(runner, profile, settings);
    build_logout_chain(runner, profile);
    build_input_chain(runner, settings);
    build_forwarding_chain(runner, profile, settings);
    change_base_forwarding(runner, profile, &Chain::remove);
    build_client_chains(runner);
    accept_staff_networks(runner, profile, settings.staff_wifi_open);
}

void remove_captive_chains(Runner& runner, const Profile& profile) {
    destroy_all_but_forwarding(runner);
    runner.iptables_run("-P FORWARD ACCEPT");
    kForwHsinit.destroy(runner, kForward);
    // The base system may have put them back itself, and a second copy would outlast our next build.
    change_base_forwarding(runner, profile, &Chain::remove);
    change_base_forwarding(runner, profile, &Chain::append);
}

bool captive_chains_present(Runner& runner) { return kPreLogoff.listing_holds(runner, "1.0.0.0"); }

// An earlier build that is whole may still open every new connection from the LAN.
bool captive_chains_current(Runner& runner, const Profile& profile) {
    return captive_chains_present(runner) && kForwHsinit.holds(runner, kNewOffTheLan, {profile.lan_bridge});
}

}  // namespace kelvaro
