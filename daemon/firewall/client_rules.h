#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "clients/slot_plan.h"
#include "common/address.h"
#include "common/process.h"

namespace kelvaro {

// Whom the rules of one address let pass. An address is anybody's to take, so where we know the station's hardware
// address, what comes from the address passes only when that station sends it. A device listed by its address alone
// has none.
struct Station {
    Ipv4 ip;
    std::optional<Mac> mac;

    friend bool operator==(const Station& a, const Station& b) { return a.ip == b.ip && a.mac == b.mac; }
};

// A guest's station and, with a quota, the bytes that it may still pass.
struct GuestStation {
    Station station;
    std::optional<std::uint64_t> bytes_left;
};

// The iptables rules that name one address: four let it pass, and for a guest two more count its bytes. A guest with
// a quota has two more, before those that let it pass, and an accounting object of the kernel's that both name, by
// which the kernel itself stops the guest once the bytes left have gone: between two accounting passes a fast guest
// would otherwise pass many times its quota.
class ClientRules {
public:
    ClientRules(Runner& runner, const SlotPlan& plan) : runner_(runner), plan_(plan) {}

    // A guest never has more than one set, and a new set counts from zero.
    void open_guest(const Slot& slot, const Mac& mac, std::optional<std::uint64_t> bytes_left);
    void close_guest(const Slot& slot);

    void open_device(const Station& device);
    void close_device(const Station& device);

    // The addresses that the kernel lets pass, whoever opened them.
    std::multiset<Ipv4> passing() const;

    // Whatever the kernel holds, leaves it with one set for each of these and none for anyone else, and with the
    // counters at zero. Rules that are right stay, so that their traffic is not interrupted; a guest's quota object
    // that survived keeps the kernel's own count of what is left, and an object of anyone else's goes.
    void reconcile(const std::vector<GuestStation>& guests, std::vector<Station> devices);

private:
    void reconcile_quotas(const std::vector<GuestStation>& guests);

    struct OpenGuest {
        std::optional<Mac> mac;
        bool metered = false;  // its quota rules and their object are ours to remove
    };

    Runner& runner_;
    const SlotPlan& plan_;
    std::map<Ipv4, OpenGuest> open_guests_;
};

}  // namespace kelvaro
