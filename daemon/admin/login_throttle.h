#pragma once

#include <cstddef>
#include <map>
#include <optional>

#include "common/address.h"
#include "common/clock.h"
#include "common/guarded.h"

namespace kelvaro {

// Guessing the administrator's password costs the station that guesses, by its MAC address, and the address it guesses
// from: after a few failed logins each one more makes it wait longer, up to a minute, and a login that comes before its
// time is refused without being checked. A station that takes many addresses waits for all of them; stations that
// share an address do not wait for one another's failures, only for those of a station that changes its MAC address.
// Nobody waits in a worker. Any thread may call.
class LoginThrottle {
public:
    // Room for the failures of as many addresses as the LAN has, so that its guests cannot fill it.
    LoginThrottle(const Clock& clock, std::size_t most_addresses) : clock_(clock), most_addresses_(most_addresses) {}

    // Whether a login may be checked now. It then counts as failed until it succeeds, so that logins sent together
    // cannot all pass before the first has failed. The station is none when the address has no neighbour entry.
    bool admit(Ipv4 address, const std::optional<Mac>& station);
    void succeeded(Ipv4 address, const std::optional<Mac>& station);

private:
    struct Failures {
        int count = 0;
        Instant last;
        std::optional<Mac> station;  // of an address: the station that failed last
    };
    template <typename Key>
    using Table = std::map<Key, Failures>;
    struct Tables {
        Table<Ipv4> addresses;
        Table<Mac::Octets> stations;
    };

    const Clock& clock_;
    const std::size_t most_addresses_;
    Guarded<Tables> failures_;
};

}  // namespace kelvaro
