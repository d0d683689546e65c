#pragma once

#include <string>

#include "clients/client_table.h"
#include "cloud/cloud_client.h"
#include "common/arp.h"
#include "common/paths.h"
#include "config/config_file.h"
#include "config/profile.h"
#include "device/dns_server.h"
#include "hotspot/hotspot.h"

namespace kelvaro {

// What the guests' side of the web server works with.
struct PortalParts {
    const Profile& profile;
    const ConfigFile& config;
    const ArpTable& arp;
    const DnsServer& dns;
    const ClientTable& clients;
    Hotspot& hotspot;
    const CloudClient& cloud;
    std::string document_root = paths::kDocumentRoot;

    // A guest that has roamed here is logged in too, but a session held for one device is no login for another.
    std::optional<Client> session_at(Ipv4 ip) const {
        auto client = clients.client_find_by_ip(ip);
        if (client && !client->active() && arp.arp_get_mac(ip) != client->mac) return std::nullopt;
        return client;
    }
};

}  // namespace kelvaro
