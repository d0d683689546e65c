#pragma once

#include <cstddef>
#include <map>

#include "common/address.h"
#include "common/guarded.h"

namespace kelvaro {

// How many of something each client address holds.
class Tally {
public:
    void add(Ipv4 address);
    void remove(Ipv4 address);

    std::size_t total() const { return total_; }
    std::size_t of(Ipv4 address) const;
    std::size_t addresses() const { return counts_.size(); }

    // Whether one more fits among `places` while no address holds more than half of them, rounded up so that a
    // single place is anyone's.
    bool has_room_for(Ipv4 address, std::size_t places) const {
        return total_ < places && of(address) < (places + 1) / 2;
    }

    // The tally must not be empty.
    Ipv4 greediest() const;

private:
    std::map<Ipv4, std::size_t> counts_;
    std::size_t total_ = 0;
};

// Counts in a tally for as long as it lives.
class TallyMark {
public:
    TallyMark(Guarded<Tally>& tally, Ipv4 address) : tally_(tally), address_(address) { tally_.lock()->add(address_); }
    TallyMark(const TallyMark&) = delete;
    TallyMark& operator=(const TallyMark&) = delete;
    ~TallyMark() { tally_.lock()->remove(address_); }

private:
    Guarded<Tally>& tally_;
    Ipv4 address_;
};

}  // namespace kelvaro
