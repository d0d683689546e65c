#include "firewall/client_rules.h"

#include <string>

#include "common/text.h"
#include "firewall/chain.h"

namespace kelvaro {
namespace {

struct RuleKind {
    Chain chain;
    const char* side;           // "-s" or "-d"
    std::uint16_t Slot::*mark;  // null for the rules that accept

    std::string rule(const Slot& slot) const {
        const std::string match = side + (' ' + slot.ip.text());
        return mark ? match + str_format(" -j MARK --set-mark %#x", slot.*mark) : match + " -j ACCEPT";
    }

    // The same rule as iptables lists it.
    std::string listed(const Slot& slot) const {
        const std::string match = side + (' ' + slot.ip.text()) + "/32";
        return mark ? match + str_format(" -j MARK --set-xmark %#x/0xffffffff", slot.*mark) : match + " -j ACCEPT";
    }
};

constexpr RuleKind kCountingRules[] = {
    {kManglePrerouting, "-s", &Slot::class_b},
    {kManglePostrouting, "-d", &Slot::class_a},
};

constexpr RuleKind kPassingRules[] = {
    {kPreHsdev, "-s", nullptr},
    {kPostHsdev, "-d", nullptr},
    {kForwHsdev, "-s", nullptr},
    {kForwHsdev, "-d", nullptr},
};

// A device may have an address outside the plan; its rules carry no mark.
Slot slot_of(const SlotPlan& plan, Ipv4 ip) { return plan.find(ip).value_or(Slot{ip}); }

// One entry for each rule of this kind in the kernel. A rule that we would not have written just so is someone else's.
std::multiset<Ipv4> listed_addresses(Runner& runner, const SlotPlan& plan, const RuleKind& kind) {
    std::multiset<Ipv4> addresses;
    for (const auto& rule : kind.chain.rules(runner)) {
        const auto words = str_tokenize(rule, " /");
        const auto ip = words.size() > 1 ? Ipv4::parse(words[1]) : std::nullopt;
        if (ip && rule == kind.listed(slot_of(plan, *ip))) addresses.insert(*ip);
    }
    return addresses;
}

void reconcile_kind(Runner& runner, const SlotPlan& plan, const RuleKind& kind, const std::vector<Ipv4>& wanted) {
    auto surplus = listed_addresses(runner, plan, kind);
    for (const Ipv4 ip : wanted) {
        if (const auto present = surplus.find(ip); present != surplus.end()) {
            surplus.erase(present);
        } else {
            kind.chain.insert(runner, kind.rule(slot_of(plan, ip)));
        }
    }
    for (const Ipv4 ip : surplus) kind.chain.remove(runner, kind.rule(slot_of(plan, ip)));
}

}  // namespace

void ClientRules::open_guest(const Slot& slot) {
    close_guest(slot);
    open_guests_.insert(slot.ip);
    for (const auto& kind : kCountingRules) kind.chain.insert(runner_, kind.rule(slot));
    open_device(slot.ip);
}

void ClientRules::close_guest(const Slot& slot) {
    // Where no guest is open, the same four rules may be a whitelisted device's.
    if (open_guests_.erase(slot.ip) == 0) return;
    for (const auto& kind : kCountingRules) kind.chain.remove(runner_, kind.rule(slot));
    close_device(slot.ip);
}

void ClientRules::open_device(Ipv4 ip) {
    for (const auto& kind : kPassingRules) kind.chain.insert(runner_, kind.rule({ip}));
}

void ClientRules::close_device(Ipv4 ip) {
    for (const auto& kind : kPassingRules) kind.chain.remove(runner_, kind.rule({ip}));
}

std::multiset<Ipv4> ClientRules::passing() const { return listed_addresses(runner_, plan_, kPassingRules[0]); }

void ClientRules::reconcile(const std::vector<Ipv4>& guests, std::vector<Ipv4> devices) {
    open_guests_ = {guests.begin(), guests.end()};
    for (const auto& kind : kCountingRules) {
        reconcile_kind(runner_, plan_, kind, guests);
        if (!guests.empty()) kind.chain.command(runner_, "-Z");
    }
    devices.insert(devices.end(), guests.begin(), guests.end());
    for (const auto& kind : kPassingRules) reconcile_kind(runner_, plan_, kind, devices);
}

}  // namespace kelvaro
