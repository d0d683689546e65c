#include "hotspot/hotspot.h"

#include "common/log.h"
#include "common/text.h"
#include "device/dns_server.h"
#include "device/wifi.h"

namespace kelvaro {

Hotspot::Hotspot(const Parts& parts)
    : parts_(parts),
      firewall_(parts.runner, parts.profile, parts.clients.plan(), parts.whitelists, parts.state_directory),
      sessions_(parts.clients, firewall_, parts.radius, parts.clock, parts.state_directory + "/backup_users.txt"),
      accounting_(parts.radius, parts.config, parts.clock),
      roaming_(sessions_, parts.arp),
      hotspot_enabled_(parts.config.hotspot_config()->autostart == 1) {}

void Hotspot::announce_to(GroupAnnouncer& group) { sessions_.lock()->announce_to(group); }

void Hotspot::hotspot_start() {
    const auto sessions = sessions_.lock();
    if (hotspot_enabled_) return;
    start_afresh(*sessions);
    hotspot_enabled_ = true;
}

void Hotspot::hotspot_stop() {
    const auto sessions = sessions_.lock();
    if (!hotspot_enabled_) return;
    tear_down(*sessions);
    hotspot_enabled_ = false;
}

void Hotspot::DoNAT() { start_afresh(*sessions_.lock()); }

void Hotspot::UndoNAT() { tear_down(*sessions_.lock()); }

void Hotspot::leave(Leaving how) {
    if (!hotspot_enabled_) return;
    {
        const auto sessions = sessions_.lock();
        if (how == Leaving::for_good) {
            tear_down(*sessions);
        } else {
            sessions->end_all();
        }
    }
    parts_.radius.radius_await_accounting();
}

void Hotspot::ReloadHS() {
    const auto sessions = sessions_.lock();
    if (!firewall_.intact()) {
        tear_down(*sessions);
        build();
    }
    restore_sessions(*sessions);
    sessions->start_accepting();
}

void Hotspot::start_afresh(Sessions& sessions) {
    sessions.save();  // or a reload would revive the sessions of an earlier run
    build();
    sessions.start_accepting();
}

void Hotspot::build() {
    const DeviceEntries entries = parts_.whitelists.device_entries();
    firewall_.build(captive_settings(), entries.addresses);
    for (const Mac& mac : entries.macs) {
        devices_.devwl_add({mac, std::nullopt});
        KELVARO_INFO("ADDED MAC '%s' IN WHITELIST", mac.colons().c_str());
    }
}

void Hotspot::tear_down(Sessions& sessions) {
    sessions.end_all();
    firewall_.tear_down(captive_settings());
    devices_.clear();
}

void Hotspot::restore_sessions(Sessions& sessions) {
    if (sessions.restore()) restored_sessions_ = true;
    firewall_.adopt(parts_.clients.client_list(), restore_devices());
}

// A device that the previous run admitted keeps its address: it may never send the web request that admits it again.
std::vector<Station> Hotspot::restore_devices() {
    const DeviceEntries entries = parts_.whitelists.device_entries();
    std::vector<Station> devices;
    for (const Ipv4 address : entries.addresses) devices.push_back({address, std::nullopt});
    const auto passing = firewall_.passing();
    const auto neighbours = parts_.arp.entries();
    for (const Mac& mac : entries.macs) {
        if (devices_.devwl_find_by_mac(mac)) continue;
        DevwlNode node{mac, std::nullopt};
        for (const auto& neighbour : neighbours) {
            if (neighbour.mac == mac && passing.count(neighbour.ip) != 0) node.ip = neighbour.ip;
        }
        devices_.devwl_add(node);
        if (node.ip) devices.push_back({*node.ip, mac});
    }
    return devices;
}

CaptiveSettings Hotspot::captive_settings() const {
    const auto config = parts_.config.hotspot_config();
    CaptiveSettings settings;
    settings.radius_servers = {config->rad_server};
    if (is_valid_ipv4(config->rad_server2)) settings.radius_servers.push_back(config->rad_server2);

    const RadiusOptions& radius = parts_.radius.options();
    settings.radius_peers = {radius.server1};
    if (radius.server2) settings.radius_peers.push_back(*radius.server2);

    const std::string dns_option = get_lan_dns(parts_.uci);
    for (const auto piece : split(dns_option, ',')) {
        if (const auto server = Ipv4::parse(piece)) settings.dns_servers.push_back(*server);
    }
    settings.redirect_https = config->enabled_https_redir == 1;
    settings.dns_filtering = config->dns_web_filtering == 1;
    settings.staff_wifi_open = guest_wifi_is_open(parts_.uci);
    return settings;
}

LoginResult Hotspot::login(const Credentials& guest, const std::string& dev_type) {
    using Outcome = LoginResult::Outcome;
    const AccessAnswer answer = parts_.radius.authenticate(guest);
    switch (answer.verdict) {
        case AccessAnswer::Verdict::rejected: return {Outcome::rejected};
        case AccessAnswer::Verdict::timeout: return {Outcome::radius_timeout};
        case AccessAnswer::Verdict::not_sent: return {Outcome::radius_error};
        case AccessAnswer::Verdict::accepted: break;
    }

    const Grant& grant = answer.grant;
    const auto sessions = sessions_.lock();
    // A second click on the login button finds the session of the first.
    auto client = parts_.clients.client_find_by_ip(guest.ip);
    if (!client || !client->active()) {
        client = sessions->begin({guest.user, guest.ip, guest.mac, grant.down_speed, grant.up_speed,
                                  grant.session_timeout, grant.quota, dev_type, grant.interim_interval},
                                 Presence::active, Announce::yes);
    }
    if (!client) return {Outcome::no_slot};
    return {Outcome::accepted, grant, std::move(*client)};
}

bool Hotspot::logout(Ipv4 ip) { return sessions_.lock()->end(ip, Ending::logout, Announce::yes); }

DisconnectOutcome Hotspot::disconnect(const SessionNaming& naming) {
    const auto sessions = sessions_.lock();
    const auto client = parts_.clients.client_find_by_ip(naming.ip);
    if (!client) return DisconnectOutcome::no_session;
    if (!naming.fits(*client)) return DisconnectOutcome::other_session;
    sessions->end(naming.ip, Ending::disconnect, Announce::yes);
    return DisconnectOutcome::ended;
}

bool Hotspot::speed_limit(Ipv4 ip, bool throttle) {
    const auto turn = sessions_.lock();
    auto client = parts_.clients.client_find_by_ip(ip);
    if (!client) return false;
    if (throttle) client->throttle();  // only this copy: the session keeps its speeds
    firewall_.reshape(*client, client->down_speed, client->up_speed);
    return true;
}

bool Hotspot::admit_device(const Mac& mac, Ipv4 ip) {
    if (!is_whitelisted(mac)) return false;

    const auto turn = sessions_.lock();
    const auto device = devices_.devwl_find_by_mac(mac);  // the hotspot may have stopped while we waited
    if (!device) return false;
    if (device->ip == ip) return true;

    firewall_.move_device(device->ip, ip, mac);
    devices_.devwl_add({mac, ip});
    if (device->ip) {
        KELVARO_INFO("WHITELISTED DEVICE WITH MAC '%s' CHANGED IP TO '%s' AND ACCEPTED", mac.colons().c_str(),
                     ip.text().c_str());
    } else {
        KELVARO_INFO("WHITELISTED DEVICE WITH MAC '%s' AND IP '%s' IS ACCEPTED", mac.colons().c_str(),
                     ip.text().c_str());
    }
    return true;
}

void Hotspot::accounting_tick() {
    const auto sessions = sessions_.lock();
    if (sessions->accepting()) accounting_.accounting_tick(*sessions);
}

}  // namespace kelvaro
