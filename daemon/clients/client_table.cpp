#include "clients/client_table.h"

namespace kelvaro {

ClientTable::ClientTable(SlotPlan plan, const ConfigFile& config, const Clock& clock)
    : plan_(plan), config_(config), clock_(clock) {}

std::optional<Client> ClientTable::client_find_by_ip(Ipv4 ip) const {
    const auto sessions = sessions_.lock();
    const auto found = sessions->find(ip);
    if (found == sessions->end()) return std::nullopt;
    return found->second;
}

std::vector<Client> ClientTable::client_find_by_mac(const Mac& mac) const {
    std::vector<Client> found;
    const auto sessions = sessions_.lock();
    for (const auto& session : *sessions) {
        if (session.second.mac == mac) found.push_back(session.second);
    }
    return found;
}

std::vector<Client> ClientTable::client_list() const {
    std::vector<Client> all;
    const auto sessions = sessions_.lock();
    for (const auto& session : *sessions) all.push_back(session.second);
    return all;
}

std::optional<Client> ClientTable::client_set_session(const SessionTerms& terms, Presence presence,
                                                      const std::optional<SessionSoFar>& so_far) {
    const auto slot = plan_.find(terms.ip);
    if (!slot) return std::nullopt;

    Client client{*slot, presence, terms.user, terms.mac, terms.dev_type};
    if (so_far) {
        client.session_id = so_far->session_id;
        // The kernel counts on top of these: the counters that a restart takes over are zeroed, and new ones start so.
        client.down_total = client.down_base = so_far->down_total;
        client.up_total = client.up_base = so_far->up_total;
        client.time_used = so_far->time_used;
    } else {
        client.session_id = session_ids_.lock()->next(clock_.now_seconds());
    }
    client.down_speed = terms.down_speed;
    client.up_speed = terms.up_speed;
    client.unlimited_time = terms.time_left == 0;
    client.time_left = terms.time_left;
    client.idle_left = config_.hotspot_config()->max_inactive_seconds();
    client.last_tick = client.last_sample = client.last_interim = clock_.now();
    client.quota = terms.quota;
    client.interim_interval = terms.interim_interval;
    if (client.near_quota()) client.throttle();

    const auto sessions = sessions_.lock();
    const auto present = sessions->find(client.ip);
    if (present != sessions->end() && present->second.active()) return std::nullopt;
    sessions->insert_or_assign(client.ip, client);
    return client;
}

std::optional<Client> ClientTable::client_import_session(SessionTerms terms) {
    const auto place = place_for_import(terms);
    if (!place) return std::nullopt;
    terms.ip = *place;
    return client_set_session(terms, Presence::held);
}

std::optional<Ipv4> ClientTable::place_for_import(const SessionTerms& terms) const {
    const auto sessions = sessions_.lock();
    const auto present = sessions->find(terms.ip);
    if (plan_.find(terms.ip) && (present == sessions->end() || !present->second.active())) return terms.ip;
    for (const auto& [ip, client] : *sessions) {
        if (client.mac == terms.mac && !client.active()) return ip;
    }
    for (std::size_t index = 0; index < plan_.size(); ++index) {
        const Ipv4 ip = plan_.at(index).ip;
        if (sessions->count(ip) == 0) return ip;
    }
    return std::nullopt;
}

void ClientTable::client_end_session(Ipv4 ip) { sessions_.lock()->erase(ip); }

void ClientTable::update_active(const std::function<void(Client&)>& change) {
    const auto sessions = sessions_.lock();
    for (auto& session : *sessions) {
        if (session.second.active()) change(session.second);
    }
}

void ClientTable::read_active(const std::function<void(const Client&)>& read) const {
    const auto sessions = sessions_.lock();
    for (const auto& session : *sessions) {
        if (session.second.active()) read(session.second);
    }
}

void ClientTable::hold(const Client& client) {
    Client& held = sessions_.lock()->insert_or_assign(client.ip, client).first->second;
    held.presence = Presence::held;
}

}  // namespace kelvaro
