#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "clients/client.h"
#include "common/guarded.h"
#include "common/process.h"
#include "config/profile.h"
#include "firewall/captive_chains.h"
#include "firewall/client_rules.h"
#include "firewall/counters.h"
#include "firewall/shaper.h"
#include "firewall/whitelists.h"

namespace kelvaro {

// The captive firewall. It lives in the kernel and outlasts the process. Any thread may call: each call is one
// sequence of commands under fw_lock, and a command that fails does not stop the rest.
class Firewall {
public:
    Firewall(Runner& runner, const Profile& profile, const SlotPlan& plan, const Whitelists& whitelists,
             const std::string& state_directory);

    // Nobody passes afterwards but `devices`, which are listed by their addresses.
    void build(const CaptiveSettings& settings, const std::vector<Ipv4>& devices);
    void tear_down(const CaptiveSettings& settings);

    // A run built it to the end, and nobody has flushed it since: what a start or a stop of the hotspot answers.
    bool standing();
    // Standing, and as this build writes it, so that a reload may take it over.
    bool intact();
    std::multiset<Ipv4> passing();

    // Takes over what an earlier run left: afterwards exactly these pass, the guests shaped and counted from zero, and
    // a guest's quota rules that survived still hold what the kernel counted down.
    void adopt(const std::vector<Client>& guests, const std::vector<Station>& devices);

    // Opening an open guest gives it fresh rules; closing a closed one runs no command.
    void fw_allow_client(const Client& client);
    void fw_deny_client(const Slot& slot);
    void reshape(const Slot& slot, const Rate& down, const Rate& up);

    // A device whitelisted by its hardware address, at its new address.
    void move_device(std::optional<Ipv4> from, Ipv4 to, const Mac& mac);

    // None when iptables cannot be started.
    std::optional<Counters> read_counters();

private:
    struct Kernel {
        ClientRules rules;
        Shaper shaper;
        std::vector<Ipv4> garden;  // what we opened; the list may have been edited since
    };

    // The portal, the RADIUS servers and the addresses of the list.
    std::vector<Ipv4> garden_addresses(const CaptiveSettings& settings) const;

    Runner& runner_;
    const Profile& profile_;
    const Whitelists& whitelists_;
    const std::string unfinished_mark_;
    Guarded<Kernel> fw_lock_;
};

}  // namespace kelvaro
