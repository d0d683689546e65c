#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "clients/client.h"
#include "clients/session_backup.h"
#include "clients/session_id.h"
#include "clients/slot_plan.h"
#include "common/clock.h"
#include "common/guarded.h"
#include "config/config_file.h"

namespace kelvaro {

class Sessions;

// The sessions, by address. Any thread may read, gets copies, and never waits for a command. Only hotspot/ writes, and
// only its Sessions, which sends the Stop, may end or hold an active session.
class ClientTable {
public:
    ClientTable(SlotPlan plan, const ConfigFile& config, const Clock& clock);

    const SlotPlan& plan() const { return plan_; }

    // The session at that address, active or held. None for a free slot and for an address without a slot.
    std::optional<Client> client_find_by_ip(Ipv4 ip) const;

    // These two are in address order.
    std::vector<Client> client_find_by_mac(const Mac& mac) const;
    std::vector<Client> client_list() const;

    // The sessions that the last accounting pass counted.
    int client_count_get() const { return client_count_; }
    void client_count_set(int count) { client_count_ = count; }

    // Fills the slot of the terms' address unless it holds an active session. None when the address has no slot, or its
    // session is active. A session that goes on from how far it had come keeps its Acct-Session-Id, bytes and seconds;
    // any other gets a new id and starts from zero.
    std::optional<Client> client_set_session(const SessionTerms& terms, Presence presence,
                                             const std::optional<SessionSoFar>& so_far = std::nullopt);

    // Holds a session of the group in a slot that holds no active session: at its address, else where its MAC address
    // is known, else in the first free slot.
    std::optional<Client> client_import_session(SessionTerms terms);

    // The function runs with the table locked, so it must be quick and call nothing here.
    void update_active(const std::function<void(Client&)>& change);
    void read_active(const std::function<void(const Client&)>& read) const;

private:
    friend class Sessions;

    // Keeps a session, as it stands, that has gone on to another access point.
    void hold(const Client& client);
    void client_end_session(Ipv4 ip);

    std::optional<Ipv4> place_for_import(const SessionTerms& terms) const;

    const SlotPlan plan_;
    const ConfigFile& config_;
    const Clock& clock_;
    Guarded<std::map<Ipv4, Client>> sessions_;
    Guarded<SessionIds> session_ids_;
    std::atomic<int> client_count_{0};
};

}  // namespace kelvaro
