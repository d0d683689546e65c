#include "firewall/client_rules.h"

#include <algorithm>
#include <string>

#include "common/text.h"
#include "firewall/chain.h"

namespace kelvaro {
namespace {

struct RuleKind {
    Chain chain;
    const char* side;           // "-s" or "-d"
    std::uint16_t Slot::*mark;  // null for the rules that accept

    // What comes from a station carries its hardware address; what goes to it does not yet.
    bool names_station() const { return side[1] == 's'; }

    // The rule's own view of whom it lets pass.
    Station station(const Station& wanted) const { return {wanted.ip, names_station() ? wanted.mac : std::nullopt}; }

    std::string rule(const Slot& slot, const std::optional<Mac>& mac) const { return text(slot, mac, false); }

    // The same rule as iptables lists it. Versions differ in the case of a hardware address.
    std::string listed(const Slot& slot, const std::optional<Mac>& mac) const { return text(slot, mac, true); }

private:
    std::string text(const Slot& slot, const std::optional<Mac>& mac, bool as_listed) const {
        std::string match = side + (' ' + slot.ip.text()) + (as_listed ? "/32" : "");
        if (names_station() && mac) match += " -m mac --mac-source " + mac->colons();
        if (!mark) return match + " -j ACCEPT";
        return match + (as_listed ? str_format(" -j MARK --set-xmark %#x/0xffffffff", slot.*mark)
                                  : str_format(" -j MARK --set-mark %#x", slot.*mark));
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
// "-s 10.200.0.5/32 -m mac --mac-source 02:aa:bb:cc:00:01 -j ACCEPT"
std::vector<Station> listed_stations(Runner& runner, const SlotPlan& plan, const RuleKind& kind) {
    std::vector<Station> stations;
    for (const auto& rule : kind.chain.rules(runner)) {
        const auto words = str_tokenize(rule, " /");
        const auto ip = words.size() > 1 ? Ipv4::parse(words[1]) : std::nullopt;
        if (!ip) continue;
        const bool by_mac = words.size() > 6 && words[3] == "-m" && words[4] == "mac";
        const Station station{*ip, by_mac ? Mac::parse(words[6]) : std::nullopt};
        if (str_tolower(rule) == str_tolower(kind.listed(slot_of(plan, *ip), station.mac))) {
            stations.push_back(station);
        }
    }
    return stations;
}

void insert(Runner& runner, const RuleKind& kind, const Slot& slot, const std::optional<Mac>& mac) {
    kind.chain.insert(runner, kind.rule(slot, mac));
}

void remove(Runner& runner, const RuleKind& kind, const Slot& slot, const std::optional<Mac>& mac) {
    kind.chain.remove(runner, kind.rule(slot, mac));
}

void reconcile_kind(Runner& runner, const SlotPlan& plan, const RuleKind& kind, const std::vector<Station>& wanted) {
    auto surplus = listed_stations(runner, plan, kind);
    for (const Station& station : wanted) {
        const auto present = std::find(surplus.begin(), surplus.end(), kind.station(station));
        if (present != surplus.end()) {
            surplus.erase(present);
        } else {
            insert(runner, kind, slot_of(plan, station.ip), station.mac);
        }
    }
    for (const Station& station : surplus) remove(runner, kind, slot_of(plan, station.ip), station.mac);
}

}  // namespace

void ClientRules::open_guest(const Slot& slot, const Mac& mac) {
    close_guest(slot);
    open_guests_.emplace(slot.ip, mac);
    for (const auto& kind : kCountingRules) insert(runner_, kind, slot, mac);
    open_device({slot.ip, mac});
}

void ClientRules::close_guest(const Slot& slot) {
    // Where no guest is open, the same four rules may be a whitelisted device's.
    const auto open = open_guests_.extract(slot.ip);
    if (!open) return;
    for (const auto& kind : kCountingRules) remove(runner_, kind, slot, open.mapped());
    close_device({slot.ip, open.mapped()});
}

void ClientRules::open_device(const Station& device) {
    for (const auto& kind : kPassingRules) insert(runner_, kind, slot_of(plan_, device.ip), device.mac);
}

void ClientRules::close_device(const Station& device) {
    for (const auto& kind : kPassingRules) remove(runner_, kind, slot_of(plan_, device.ip), device.mac);
}

std::multiset<Ipv4> ClientRules::passing() const {
    std::multiset<Ipv4> addresses;
    for (const Station& station : listed_stations(runner_, plan_, kPassingRules[0])) addresses.insert(station.ip);
    return addresses;
}

void ClientRules::reconcile(const std::vector<Station>& guests, std::vector<Station> devices) {
    open_guests_.clear();
    for (const Station& guest : guests) open_guests_.emplace(guest.ip, guest.mac);
    for (const auto& kind : kCountingRules) {
        reconcile_kind(runner_, plan_, kind, guests);
        if (!guests.empty()) kind.chain.command(runner_, "-Z");
    }
    devices.insert(devices.end(), guests.begin(), guests.end());
    for (const auto& kind : kPassingRules) reconcile_kind(runner_, plan_, kind, devices);
}

}  // namespace kelvaro
