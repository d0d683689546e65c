#pragma once

#include "clients/client_table.h"
#include "common/arp.h"
#include "common/clock.h"
#include "common/uci.h"
#include "config/config_file.h"
#include "config/profile.h"
#include "device/dns_server.h"
#include "device/firmware.h"
#include "device/wan.h"
#include "device/wifi.h"
#include "firewall/whitelists.h"
#include "hotspot/hotspot.h"

namespace kelvaro {

// The parts of the daemon that the controller component reports on and changes.
struct ControllerServices {
    Runner& runner;
    Uci& uci;
    Clock& clock;
    const Profile& profile;
    ConfigFile& config;
    const ArpTable& arp;
    Wan& wan;
    Wifi& wifi;
    DnsServer& dns_server;
    Firmware& firmware;
    Whitelists& whitelists;
    const ClientTable& clients;
    Hotspot& hotspot;
};

}  // namespace kelvaro
