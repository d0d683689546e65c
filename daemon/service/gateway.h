// Every object of the daemon, in the order in which they come to life. All of them live until the process ends.
#pragma once

#include "admin/administration.h"
#include "clients/client_table.h"
#include "cloud/cloud_client.h"
#include "common/arp.h"
#include "config/config_file.h"
#include "config/profile.h"
#include "controller/controller.h"
#include "device/dns_server.h"
#include "device/firmware.h"
#include "device/status_texts.h"
#include "device/wan.h"
#include "device/wifi.h"
#include "firewall/whitelists.h"
#include "hotspot/hotspot.h"
#include "portal/captive_portal.h"
#include "radius/service.h"

namespace kelvaro {

// The access point and its settings. Start-up works with these while it finds out the profile.
struct Device {
    SystemRunner runner;
    SystemClock clock;
    Uci uci{runner};
    ConfigFile config;
    Profile profile;
    Whitelists whitelists;
    DnsServer dns_server{runner, uci, clock};
    StatusTexts status{runner, uci};
    Wan wan{runner, uci, profile};
    Wifi wifi{runner, uci, clock, status};
    Firmware firmware{runner};
};

// What serves the guests, the administrator and the group, on a device whose profile is complete.
struct Gateway {
    Gateway(Device& device, RadiusClient& client, AdminPages pages);

    RadiusClient& radius_client;
    RadiusService radius;
    ArpTable arp;
    ClientTable clients;
    Hotspot hotspot;
    Controller controller;
    CurlClient http;
    CloudClient cloud;
    CaptivePortal portal;
    Administration administration;
};

}  // namespace kelvaro
