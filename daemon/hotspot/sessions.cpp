#include "hotspot/sessions.h"

#include <unistd.h>

#include <utility>

#include "common/files.h"

namespace kelvaro {

Sessions::Sessions(ClientTable& clients, Firewall& firewall, RadiusService& radius, const Clock& clock,
                   std::string backup_path)
    : clients_(clients), firewall_(firewall), radius_(radius), clock_(clock), backup_path_(std::move(backup_path)) {}

std::optional<Client> Sessions::begin(const SessionTerms& terms, Presence presence, Announce announce) {
    if (!accepting_ || !clients_.plan().find(terms.ip)) return std::nullopt;
    make_way_for(terms);
    auto client = clients_.client_set_session(terms, presence);
    if (!client) return std::nullopt;
    if (client->active()) {
        save();
        radius_.radius_acct_start(*client);
    }
    firewall_.fw_allow_client(*client);
    if (announce == Announce::yes && group_) group_->kctrl_broadcast_logged_device(client->terms());
    return client;
}

// Whoever was at the address goes, and so does an address held open for the same device.
void Sessions::make_way_for(const SessionTerms& terms) {
    if (const auto present = clients_.client_find_by_ip(terms.ip); present && present->active()) {
        end(settled(*present), Ending::group, present->mac == terms.mac ? Announce::no : Announce::yes);
    }
    for (const auto& known : clients_.client_find_by_mac(terms.mac)) {
        if (!known.active() && known.ip != terms.ip) end(known, Ending::group, Announce::no);
    }
}

void Sessions::end(const Client& client, Ending ending, Announce announce) {
    if (client.active()) {
        save(client.ip);
        radius_.radius_acct_stop(client, ending);
    }
    firewall_.fw_deny_client(client);
    if (announce == Announce::yes && group_) group_->kctrl_broadcast_user_logout(client.terms());
    if (announce == Announce::as_kick && group_) group_->announce_kick(client.terms());
    clients_.client_end_session(client.ip);
}

void Sessions::end_all() {
    accepting_ = false;
    const auto all = clients_.client_list();
    const auto counters = all.empty() ? std::nullopt : firewall_.read_counters();
    for (const auto& client : all) {
        if (client.active()) {
            end(settled(client, counters), Ending::hotspot_stop, Announce::yes);
        } else {
            // It goes on where it is active. Kept here without its rules, it would leave its guest stranded.
            end(client, Ending::hotspot_stop, Announce::no);
        }
    }
    clients_.client_count_set(0);
}

void Sessions::hand_over(const Client& client, const std::string& access_point) {
    save(client.ip);
    radius_.radius_acct_stop(client, Ending::group);
    if (group_) group_->kctrl_broadcast_user_active(client.remaining_terms(), access_point);
    clients_.hold(client);
}

Client Sessions::settled(Client client) {
    if (!client.active()) return client;
    return settled(std::move(client), firewall_.read_counters());
}

Client Sessions::settled(Client client, const std::optional<Counters>& counters) const {
    if (!counters) return client;
    if (const auto bytes = counters->download(client)) client.count_download(*bytes);
    if (const auto bytes = counters->upload(client)) client.count_upload(*bytes);
    client.charge_time(clock_.now());
    return client;
}

bool Sessions::save(std::optional<Ipv4> without) {
    std::string text;
    clients_.read_active([&](const Client& client) {
        // A session with nothing left is about to end, and would read back as one without limits.
        if (client.ip != without && !client.used_up()) text += backup_line(client);
    });
    if (replace_file(backup_path_, text)) return true;
    // On a full disk the old backup would revive an ended session, and the room that it takes is enough for the new.
    return without && ::unlink(backup_path_.c_str()) == 0 && replace_file(backup_path_, text);
}

std::vector<SavedSession> Sessions::saved() const { return parse_backup(read_file(backup_path_).value_or("")); }

}  // namespace kelvaro
