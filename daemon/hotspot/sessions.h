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

    // None when the address has no slot, or we are not accepting. An active session sends its Start once the backup
    // holds it, which a full disk may put off until a later save.
    std::optional<Client> begin(const SessionTerms& terms, Presence presence, Announce announce);

    // Ends the session at the address, with its time and bytes up to this moment. An active one sends its Stop, with
    // that ending, whatever ends it. A held one sends none: its Stop went when it was handed over, or it was never
    // active here; nor does one whose Start still waits. False when the address has no session.
    bool end(Ipv4 ip, Ending ending, Announce announce);

    // Also stops accepting.
    void end_all();

    // Stops the accounting of the active session at the address and holds it, its rules open, while another access
    // point goes on with it. One that is used up ends instead, since what is left would travel as 0, no limit.
    void hand_over(Ipv4 ip, const std::string& access_point);

    // Holds a session that is active elsewhere, and opens no rule for it. What its station had here ends first.
    bool import(const SessionTerms& terms);

    // Brings back the sessions of the backup, active. False when none came back.
    bool restore();

    // Sends the Starts that waited for it.
    bool save() { return save(std::nullopt); }

    // The last save failed, so the backup may still hold sessions that have ended, or lack some that have begun.
    bool backup_behind() const { return backup_behind_; }

private:
    void make_way_for(const SessionTerms& terms);
    // The slot goes, and with it its rules; an active one sends its Stop.
    void finish(const Client& client, Ending ending, Announce announce);
    // A held slot goes, unannounced.
    void release(const Client& held);
    Client settled(Client client);
    Client settled(Client client, const std::optional<Counters>& counters) const;
    bool save(std::optional<Ipv4> without);
    bool write_backup(const std::string& text);
    std::vector<SavedSession> saved() const;

    ClientTable& clients_;
    Firewall& firewall_;
    RadiusService& radius_;
    const Clock& clock_;
    const std::string backup_path_;
    GroupAnnouncer* group_ = nullptr;
    bool accepting_ = false;
    bool backup_behind_ = false;
};

}  // namespace kelvaro
