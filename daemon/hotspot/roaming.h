#pragma once

#include <functional>
#include <string>

#include "clients/client.h"
#include "common/arp.h"
#include "common/guarded.h"

namespace kelvaro {

class Sessions;

// What the access-point group's news does to the sessions here. The caller decides whom a message is for, and logs the
// outcome. Any thread may call, holding no lock that the GroupAnnouncer takes.
class Roaming {
public:
    struct Handover {
        enum class Outcome { active, no_slot, refused };

        Outcome outcome;
        Ipv4 ip;  // the address that the station uses here
    };

    Roaming(Guarded<Sessions>& sessions, const ArpTable& arp) : sessions_(sessions), arp_(arp) {}

    // The guest logged in elsewhere: ends its session here, and holds the new one with its rules open.
    // False when the address has no free slot, or the hotspot is off.
    bool logged_in_elsewhere(const SessionTerms& session);

    // Closes the guest's rules and frees its slot; a session that was handed over to us sends its Stop. False when no
    // slot knows the device.
    bool logged_out_elsewhere(const Mac& mac);

    // Another access point sees the station: an active session is handed to it, or ended if it is used up.
    // `found` hears the session's user first, before its Stop leaves; it is not called when the device has no active
    // session here.
    void seen_elsewhere(const Mac& mac, const std::string& access_point,
                        const std::function<void(const std::string& user)>& found = {});

    // A session is handed to us. It is refused while the hotspot is off. `located` hears the station's address here
    // before the session begins.
    Handover take_over(SessionTerms session, const std::function<void(Ipv4 ip)>& located = {});

    // Holds a session that is active at another access point, and opens no rule for it. The station's session here
    // ends, with its Stop.
    void import_session(const SessionTerms& session);

    void kick(const Mac& mac);

    // A station has joined one of our radios: a session held for it gets its rules.
    void on_station_notice(const Mac& mac);

    // The DHCP server has leased an address: another device's session there ends, with its Stop if it is active here.
    // A renewal, the same device at the same address, ends nothing.
    void on_lease_notice(const Mac& mac, Ipv4 ip);

private:
    Guarded<Sessions>& sessions_;
    const ArpTable& arp_;
};

}  // namespace kelvaro
