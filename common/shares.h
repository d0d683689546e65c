// How the places of something scarce (the web server's connections and workers, the calls that wait for the cloud)
// are shared out among the client addresses that hold them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <map>
#include <optional>

#include "common/address.h"
#include "common/guarded.h"

namespace kelvaro {

// How many places each client address holds.
class Shares {
public:
    void add(Ipv4 address) {
        ++counts_[address];
        ++total_;
    }

    // The address must hold one.
    void remove(Ipv4 address) {
        const auto entry = counts_.find(address);
        if (--entry->second == 0) counts_.erase(entry);
        --total_;
    }

    std::size_t total() const { return total_; }
    std::size_t of(Ipv4 address) const {
        const auto entry = counts_.find(address);
        return entry == counts_.end() ? 0 : entry->second;
    }

    // The rule of halves: one more fits among `places` while no address holds more than half of them, rounded up so
    // that a single place is anyone's.
    bool fits_within_half(Ipv4 address, std::size_t places) const {
        return total_ < places && of(address) < (places + 1) / 2;
    }

    // The rule of fixed limits: one more fits while the address holds fewer than `per_address` and all together
    // fewer than `places`.
    bool fits_within_limits(Ipv4 address, std::size_t per_address, std::size_t places) const {
        return of(address) < per_address && total_ < places;
    }

    // The address holds at least as many as the holders would each have, were the places shared evenly among them.
    bool holds_even_share(Ipv4 address) const { return of(address) * counts_.size() >= total_; }

    // The shares must not be empty.
    Ipv4 greediest() const {
        const auto fewer = [](const auto& a, const auto& b) { return a.second < b.second; };
        return std::max_element(counts_.begin(), counts_.end(), fewer)->first;
    }

private:
    std::map<Ipv4, std::size_t> counts_;
    std::size_t total_ = 0;
};

// One place, held in the shares for as long as this lives.
class Place {
public:
    // Held whatever the others hold.
    static Place taken(Guarded<Shares>& shares, Ipv4 holder) { return Place(shares, holder, std::nullopt); }

    // Held only when it fits within half of `places`; see held().
    static Place if_within_half(Guarded<Shares>& shares, Ipv4 holder, std::size_t places) {
        return Place(shares, holder, places);
    }

    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;
    ~Place() {
        if (held_) shares_.lock()->remove(holder_);
    }

    bool held() const { return held_; }

private:
    Place(Guarded<Shares>& shares, Ipv4 holder, std::optional<std::size_t> half_of)
        : shares_(shares), holder_(holder), held_(take(shares, holder, half_of)) {}

    // Under one lock, so that two who fit alone do not both take the last place.
    static bool take(Guarded<Shares>& shares, Ipv4 holder, std::optional<std::size_t> half_of) {
        const auto locked = shares.lock();
        if (half_of && !locked->fits_within_half(holder, *half_of)) return false;
        locked->add(holder);
        return true;
    }

    Guarded<Shares>& shares_;
    const Ipv4 holder_;
    const bool held_;
};

}  // namespace kelvaro
