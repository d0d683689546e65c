#include "hotspot/roaming.h"

#include "hotspot/sessions.h"

namespace kelvaro {
namespace {

// The device has a newer session elsewhere, or is about to get one here.
void end_active_sessions(Sessions& sessions, const Mac& mac) {
    for (const auto& client : sessions.clients().client_find_by_mac(mac)) {
        if (client.active()) sessions.end(client.ip, Ending::group, Announce::no);
    }
}

}  // namespace

bool Roaming::logged_in_elsewhere(const SessionTerms& session) {
    const auto sessions = sessions_.lock();
    end_active_sessions(*sessions, session.mac);
    return !sessions->clients().client_find_by_ip(session.ip) && sessions->begin(session, Presence::held, Announce::no);
}

bool Roaming::logged_out_elsewhere(const Mac& mac) {
    const auto sessions = sessions_.lock();
    const auto known = sessions->clients().client_find_by_mac(mac);
    // A session that was handed over here ended where the group's news comes from, and its Stop is ours to send.
    for (const auto& client : known) sessions->end(client.ip, Ending::group, Announce::no);
    return !known.empty();
}

void Roaming::seen_elsewhere(const Mac& mac, const std::string& access_point,
                             const std::function<void(const std::string& user)>& found) {
    const auto sessions = sessions_.lock();
    for (const auto& known : sessions->clients().client_find_by_mac(mac)) {
        if (!known.active()) continue;
        if (found) found(known.user);
        sessions->hand_over(known.ip, access_point);
        return;
    }
}

Roaming::Handover Roaming::take_over(SessionTerms session, const std::function<void(Ipv4 ip)>& located) {
    using Outcome = Handover::Outcome;
    session.ip = arp_.arp_get_ip(session.mac).value_or(session.ip);
    if (located) located(session.ip);
    const auto sessions = sessions_.lock();
    if (!sessions->clients().plan().find(session.ip)) return {Outcome::no_slot, session.ip};
    end_active_sessions(*sessions, session.mac);
    return {sessions->begin(session, Presence::active, Announce::no) ? Outcome::active : Outcome::refused, session.ip};
}

void Roaming::import_session(const SessionTerms& session) { sessions_.lock()->import(session); }

void Roaming::kick(const Mac& mac) {
    const auto sessions = sessions_.lock();
    for (const auto& client : sessions->clients().client_find_by_mac(mac)) {
        sessions->end(client.ip, Ending::group, Announce::as_kick);
    }
}

void Roaming::on_station_notice(const Mac& mac) {
    const auto sessions = sessions_.lock();
    for (const auto& client : sessions->clients().client_find_by_mac(mac)) {
        if (!client.active()) sessions->firewall().fw_allow_client(client);
    }
}

void Roaming::on_lease_notice(const Mac& mac, Ipv4 ip) {
    const auto sessions = sessions_.lock();
    const auto client = sessions->clients().client_find_by_ip(ip);
    if (client && client->mac != mac) sessions->end(ip, Ending::group, Announce::no);
}

}  // namespace kelvaro
