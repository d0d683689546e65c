#include "hotspot/sessions.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "common/files.h"
#include "common/log.h"
#include "common/unique_fd.h"

namespace kelvaro {
namespace {

// A backup no longer than the old one fits in the room that the old one takes, which a full disk cannot refuse, nor
// whoever else writes there take away. It is not replaced whole, but what is in memory does not outlive a power cut.
bool shrink_in_place(const std::string& path, std::string_view text) {
    const UniqueFd file(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
    struct stat old {};
    if (!file || ::fstat(file.get(), &old) != 0 || static_cast<std::uint64_t>(old.st_size) < text.size()) return false;
    return write_all(file.get(), text) && ::ftruncate(file.get(), static_cast<off_t>(text.size())) == 0 &&
           ::fsync(file.get()) == 0;
}

}  // namespace

Sessions::Sessions(ClientTable& clients, Firewall& firewall, RadiusService& radius, const Clock& clock,
                   std::string backup_path)
    : clients_(clients), firewall_(firewall), radius_(radius), clock_(clock), backup_path_(std::move(backup_path)) {}

std::optional<Client> Sessions::begin(const SessionTerms& terms, Presence presence, Announce announce) {
    if (!accepting_ || !clients_.plan().find(terms.ip)) return std::nullopt;
    make_way_for(terms);
    auto client = clients_.client_set_session(terms, presence);
    if (!client) return std::nullopt;
    if (client->active()) {
        clients_.update_active([&](Client& begun) { begun.start_due = begun.ip == client->ip || begun.start_due; });
        save();
    }
    firewall_.fw_allow_client(*client);
    if (announce == Announce::yes && group_) group_->kctrl_broadcast_logged_device(client->terms());
    return client;
}

// Whoever was at the address goes, and so does an address held open for the same device.
void Sessions::make_way_for(const SessionTerms& terms) {
    if (const auto present = clients_.client_find_by_ip(terms.ip); present && present->active()) {
        end(terms.ip, Ending::group, present->mac == terms.mac ? Announce::no : Announce::yes);
    }
    for (const auto& known : clients_.client_find_by_mac(terms.mac)) {
        if (!known.active() && known.ip != terms.ip) release(known);
    }
}

bool Sessions::end(Ipv4 ip, Ending ending, Announce announce) {
    const auto client = clients_.client_find_by_ip(ip);
    if (!client) return false;
    if (client->active()) save(ip);
    finish(settled(*client), ending, announce);
    return true;
}

void Sessions::finish(const Client& client, Ending ending, Announce announce) {
    // A session whose Start never went is unknown to the server.
    if (client.active() && !client.start_due) radius_.radius_acct_stop(client, ending);
    firewall_.fw_deny_client(client);
    if (announce == Announce::yes && group_) group_->kctrl_broadcast_user_logout(client.terms());
    if (announce == Announce::as_kick && group_) group_->announce_kick(client.terms());
    clients_.client_end_session(client.ip);
}

void Sessions::release(const Client& held) {
    firewall_.fw_deny_client(held);
    clients_.client_end_session(held.ip);
}

void Sessions::end_all() {
    accepting_ = false;
    const auto all = clients_.client_list();
    if (!all.empty()) {
        const auto counters = firewall_.read_counters();
        write_backup("");
        for (const auto& client : all) {
            if (client.active()) {
                finish(settled(client, counters), Ending::hotspot_stop, Announce::yes);
            } else {
                // It goes on where it is active. Kept here without its rules, it would leave its guest stranded.
                release(client);
            }
        }
    }
    clients_.client_count_set(0);
}

void Sessions::hand_over(Ipv4 ip, const std::string& access_point) {
    const auto known = clients_.client_find_by_ip(ip);
    if (!known || !known->active()) return;
    const Client client = settled(*known);
    save(ip);
    if (client.used_up()) return finish(client, Ending::used_up, Announce::yes);
    if (!client.start_due) radius_.radius_acct_stop(client, Ending::group);
    if (group_) group_->kctrl_broadcast_user_active(client.remaining_terms(), access_point);
    clients_.hold(client);
}

bool Sessions::import(const SessionTerms& terms) {
    if (!accepting_) return false;
    for (const auto& known : clients_.client_find_by_mac(terms.mac)) end(known.ip, Ending::group, Announce::no);
    return clients_.client_import_session(terms).has_value();
}

bool Sessions::restore() {
    bool restored = false;
    for (const auto& saved : saved()) {
        if (clients_.client_set_session(saved.terms, Presence::active, saved.so_far)) restored = true;
    }
    return restored;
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
    if (!write_backup(text)) return false;

    std::vector<Client> saved;
    clients_.update_active([&](Client& client) {
        if (!client.start_due || client.ip == without || client.used_up()) return;
        client.start_due = false;
        saved.push_back(client);
    });
    const Instant now = clock_.now();
    for (const auto& client : saved) {
        // No Interim-Update goes before the Start, so the session's last one is still its beginning.
        radius_.radius_acct_start(client, std::chrono::duration_cast<std::chrono::seconds>(now - client.last_interim));
    }
    return true;
}

// The backup is never removed to make room: whoever else writes there could take the room, and a restart would then
// forget every session.
bool Sessions::write_backup(const std::string& text) {
    const bool replaced = replace_file(backup_path_, text);
    const int error = errno;
    if (replaced || shrink_in_place(backup_path_, text)) {
        backup_behind_ = false;
        return true;
    }
    if (!std::exchange(backup_behind_, true)) {
        log_msg(LOG_ERR, kSourceTag, __LINE__, error, "CAN'T SAVE THE SESSIONS IN %s", backup_path_.c_str());
    }
    return false;
}

std::vector<SavedSession> Sessions::saved() const { return parse_backup(read_file(backup_path_).value_or("")); }

}  // namespace kelvaro
