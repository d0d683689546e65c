#pragma once

#include <functional>

#include "clients/client_table.h"
#include "cloud/cloud_client.h"
#include "common/arp.h"
#include "common/clock.h"
#include "common/process.h"
#include "common/uci.h"
#include "config/config_file.h"
#include "config/profile.h"
#include "device/dns_server.h"
#include "device/status_texts.h"
#include "device/wan.h"
#include "device/wifi.h"
#include "firewall/whitelists.h"
#include "hotspot/hotspot.h"
#include "radius/service.h"

namespace kelvaro {

// How the controller component hears of the administrator's changes. Called by the web server's workers.
struct ControllerNotices {
    std::function<void()> force_report;
    std::function<void()> kctrl_wifi_info_refresh;
    std::function<void()> kctrl_lan_dns_refresh;
};

// The parts of the daemon that the administrator reads and changes.
struct AdminServices {
    Runner& runner;
    const Uci& uci;
    Clock& clock;
    const ArpTable& arp;
    const Profile& profile;
    ConfigFile& config;
    StatusTexts& status;
    DnsServer& dns_server;
    Wan& wan;
    Wifi& wifi;
    Whitelists& whitelists;
    const ClientTable& clients;
    const RadiusService& radius;
    Hotspot& hotspot;
    const CloudClient& cloud;
    ControllerNotices controller;
};

}  // namespace kelvaro
