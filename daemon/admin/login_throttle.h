#pragma once

#include <map>

#include "common/address.h"
#include "common/clock.h"
#include "common/guarded.h"

namespace kelvaro {

// Guessing the administrator's password costs the address that guesses: after a few failed logins each one more makes
// it wait longer, up to a minute, and a login that comes before its time is refused without being checked. Nobody
// waits in a worker. Any thread may call.
class LoginThrottle {
public:
    explicit LoginThrottle(const Clock& clock) : clock_(clock) {}

    // Whether a login from the address may be checked now. It then counts as failed until it succeeds, so that logins
    // sent together cannot all pass before the first has failed.
    bool admit(Ipv4 address);
    void succeeded(Ipv4 address);

private:
    struct Failures {
        int count = 0;
        Instant last;
    };
    using Table = std::map<Ipv4, Failures>;

    void forget_the_quiet(Table& table, Instant now) const;

    const Clock& clock_;
    Guarded<Table> failures_;
};

}  // namespace kelvaro
