#pragma once

#include <set>
#include <vector>

#include "clients/slot_plan.h"
#include "common/process.h"

namespace kelvaro {

// The iptables rules that name one address: four let it pass, and for a guest two more count its bytes.
class ClientRules {
public:
    ClientRules(Runner& runner, const SlotPlan& plan) : runner_(runner), plan_(plan) {}

    // A guest never has more than one set, and a new set counts from zero.
    void open_guest(const Slot& slot);
    void close_guest(const Slot& slot);

    void open_device(Ipv4 ip);
    void close_device(Ipv4 ip);

    // The addresses that the kernel lets pass, whoever opened them.
    std::multiset<Ipv4> passing() const;

    // Whatever the kernel holds, leaves it with one set for each of these and none for anyone else, and with the
    // counters at zero. Rules that are right stay, so that their traffic is not interrupted.
    void reconcile(const std::vector<Ipv4>& guests, std::vector<Ipv4> devices);

private:
    Runner& runner_;
    const SlotPlan& plan_;
    std::set<Ipv4> open_guests_;
};

}  // namespace kelvaro
