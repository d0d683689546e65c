#pragma once

#include <optional>
#include <string>
#include <vector>

#include "clients/client_table.h"
#include "clients/session_backup.h"
#include "common/clock.h"
#include "firewall/firewall.h"
#include "hotspot/group_announcer.h"
#include "radius/service.h"

namespace kelvaro {

// Whether the group hears of a change. It does not when the change is its own news.
enum class Announce { no, yes, as_kick };

// How a session begins and ends, with the table, the backup, RADIUS, the kernel and the group kept in step.
// It lives behind one lock, the turn: whoever holds it finds every session whole and sees no other change.
//
// The backup is written first. Wherever the process is killed, the next run then makes the kernel agree with it.
class Sessions {
public:
    Sessions(ClientTable& clients, Firewall& firewall, RadiusService& radius, const Clock& clock,
             std::string backup_path);

    ClientTable& clients() { return clients_; }
    Firewall& firewall() { return firewall_; }

    // Null until there is one.
    GroupAnnouncer* group() { return group_; }
    void announce_to(GroupAnnouncer& group) { group_ = &group; }

    // Sessions begin only while the captive firewall stands.
    bool accepting() const { return accepting_; }
    void start_accepting() { accepting_ = true; }

    // None when the address has no slot, or we are not accepting.
    std::optional<Client> begin(const SessionTerms& terms, Presence presence, Announce announce);

    // An active session sends its Stop, with that ending, whatever ends it. A held one sends none: its Stop went when
    // it was handed over, or it was never active here.
    void end(const Client& client, Ending ending, Announce announce);

    // Also stops accepting.
    void end_all();

    // Stops the accounting here and holds the session, its rules open, while another access point goes on with it.
    void hand_over(const Client& client, const std::string& access_point);

    // The session with its time and bytes up to this moment, rather than the last accounting pass.
    Client settled(Client client);

    bool save(std::optional<Ipv4> without = std::nullopt);
    std::vector<SavedSession> saved() const;

private:
    void make_way_for(const SessionTerms& terms);
    Client settled(Client client, const std::optional<Counters>& counters) const;

    ClientTable& clients_;
    Firewall& firewall_;
    RadiusService& radius_;
    const Clock& clock_;
    const std::string backup_path_;
    GroupAnnouncer* group_ = nullptr;
    bool accepting_ = false;
};

}  // namespace kelvaro
