#include "firewall/client_rules.h"

#include <algorithm>
#include <cstdint>
#include <set>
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
        if (equals_ignoring_case(rule, kind.listed(slot_of(plan, *ip), station.mac))) {
            stations.push_back(station);
        }
    }
    return stations;
}

// A guest's quota is counted by one accounting object of the kernel's, which both of its rules name, so that the two
// directions draw on one count. The object lives outside the rule table: iptables replaces the whole table at every
// change, and a count kept in a rule would start again from the bytes that it was written with. Placed before the
// rules that let the guest pass, the rules drop whatever comes once the object is over its quota, and the accounting
// pass ends the session within the second.
constexpr const char* kQuotaSides[] = {"-s", "-d"};
constexpr std::string_view kQuotaPrefix = "kelvaro_";

// At most 23 characters, within the kernel's 31.
std::string quota_name(Ipv4 ip) { return std::string(kQuotaPrefix) + ip.text(); }

std::string quota_rule(std::string_view side, Ipv4 ip, bool as_listed = false) {
    return std::string(side) + ' ' + ip.text() + (as_listed ? "/32" : "") + " -m nfacct --nfacct-name " +
           quota_name(ip) + " -j DROP";
}

// The words of a rule, whatever blanks and quotes lie between them.
std::string plain_words(std::string_view rule) { return join(str_tokenize(rule, " \""), " "); }

// The kernel drops the packet that takes the object over its quota, and the guest, hearing nothing more, sends
// nothing more: our counters would stay short of the quota, and the session would end as idle. With room for one more
// of the largest packets that the rules see, a segment coalesced to 64 KiB, they reach it, and the accounting pass
// ends the session as used up.
constexpr std::uint64_t kLargestPacket = 65'536;

bool add_quota(Runner& runner, Ipv4 ip, std::uint64_t bytes_left) {
    const std::uint64_t bytes = bytes_left + std::min(kLargestPacket, UINT64_MAX - bytes_left);
    return runner.succeeds({"nfacct", "add", quota_name(ip), "byte", std::to_string(bytes)});
}

bool delete_quota(Runner& runner, const std::string& name) { return runner.succeeds({"nfacct", "delete", name}); }

// "{ pkts = 00000000000000000012, bytes = ..., overquota = no } = kelvaro_10.200.0.5;", ours by the prefix.
std::set<std::string> listed_quota_objects(Runner& runner) {
    std::set<std::string> names;
    const std::string listing = runner.output_of({"nfacct", "list"}).value_or("");
    for (const auto line : split_lines(listing)) {
        const auto equals = line.rfind("} = ");
        if (equals == std::string_view::npos || line.back() != ';') continue;
        const auto name = line.substr(equals + 4, line.size() - equals - 5);
        if (starts_with(name, kQuotaPrefix)) names.emplace(name);
    }
    return names;
}

// A quota rule that an earlier run left, as we would write it. It is of use only before its address's other rules.
struct ListedQuota {
    Ipv4 ip;
    std::string side;
    bool in_front;
    bool kept = false;

    std::string rule() const { return quota_rule(side, ip); }
};

// "-d 10.200.0.5/32 -m nfacct --nfacct-name  "kelvaro_10.200.0.5" -j DROP": versions differ in the quotes.
std::vector<ListedQuota> listed_quotas(Runner& runner) {
    std::vector<ListedQuota> found;
    std::set<Ipv4> passing;
    for (const auto& rule : kForwHsdev.rules(runner)) {
        const auto words = str_tokenize(rule, " /");
        const auto ip = words.size() > 1 ? Ipv4::parse(words[1]) : std::nullopt;
        if (!ip) continue;
        const std::string side(words[0]);
        if (plain_words(rule) == quota_rule(side, *ip, true)) {
            found.push_back({*ip, side, passing.count(*ip) == 0});
        } else {
            passing.insert(*ip);
        }
    }
    return found;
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

void ClientRules::open_guest(const Slot& slot, const Mac& mac, std::optional<std::uint64_t> bytes_left) {
    close_guest(slot);
    OpenGuest& open = open_guests_[slot.ip];
    open.mac = mac;
    for (const auto& kind : kCountingRules) insert(runner_, kind, slot, mac);
    open_device({slot.ip, mac});
    if (!bytes_left) return;
    open.metered = true;
    add_quota(runner_, slot.ip, *bytes_left);
    for (const char* side : kQuotaSides) kForwHsdev.insert(runner_, quota_rule(side, slot.ip));
}

void ClientRules::close_guest(const Slot& slot) {
    // Where no guest is open, the same four rules may be a whitelisted device's.
    const auto open = open_guests_.extract(slot.ip);
    if (!open) return;
    const OpenGuest& guest = open.mapped();
    for (const auto& kind : kCountingRules) remove(runner_, kind, slot, guest.mac);
    close_device({slot.ip, guest.mac});
    if (!guest.metered) return;
    // The kernel keeps an object that a rule still names.
    for (const char* side : kQuotaSides) kForwHsdev.remove(runner_, quota_rule(side, slot.ip));
    delete_quota(runner_, quota_name(slot.ip));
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

void ClientRules::reconcile(const std::vector<GuestStation>& guests, std::vector<Station> devices) {
    open_guests_.clear();
    std::vector<Station> stations;
    stations.reserve(guests.size());
    for (const GuestStation& guest : guests) {
        open_guests_[guest.station.ip].mac = guest.station.mac;
        stations.push_back(guest.station);
    }
    for (const auto& kind : kCountingRules) {
        reconcile_kind(runner_, plan_, kind, stations);
        if (!stations.empty()) kind.chain.command(runner_, "-Z");
    }
    devices.insert(devices.end(), stations.begin(), stations.end());
    for (const auto& kind : kPassingRules) reconcile_kind(runner_, plan_, kind, devices);
    // Last, so that a guest whose other rules were missing finds its quota rules before them.
    reconcile_quotas(guests);
}

void ClientRules::reconcile_quotas(const std::vector<GuestStation>& guests) {
    auto rules = listed_quotas(runner_);
    auto objects = listed_quota_objects(runner_);
    // iptables deletes the first rule of a text, so a rule whose text is listed twice cannot be kept for certain.
    const auto keepable = [&](const ListedQuota& rule) {
        return rule.in_front && std::count_if(rules.begin(), rules.end(), [&](const ListedQuota& other) {
                                    return other.ip == rule.ip && other.side == rule.side;
                                }) == 1;
    };
    std::vector<std::string> missing;
    for (const GuestStation& guest : guests) {
        if (!guest.bytes_left) continue;
        const Ipv4 ip = guest.station.ip;
        open_guests_[ip].metered = true;
        // An object that survived holds the kernel's count, which is newer than the guest's bytes left.
        if (objects.erase(quota_name(ip)) == 0) add_quota(runner_, ip, *guest.bytes_left);
        for (const char* side : kQuotaSides) {
            const auto present = std::find_if(rules.begin(), rules.end(), [&](const ListedQuota& rule) {
                return rule.ip == ip && rule.side == side && keepable(rule);
            });
            if (present != rules.end()) {
                present->kept = true;
            } else {
                missing.push_back(quota_rule(side, ip));
            }
        }
    }
    for (const auto& rule : rules) {
        if (!rule.kept) kForwHsdev.remove(runner_, rule.rule());
    }
    for (const auto& name : objects) delete_quota(runner_, name);
    for (const auto& rule : missing) kForwHsdev.insert(runner_, rule);
}

}  // namespace kelvaro
