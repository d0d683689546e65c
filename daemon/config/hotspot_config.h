#pragma once

#include <cstdint>
#include <string>

#include "common/settings.h"
#include "common/text.h"

namespace kelvaro {

// The configuration file's keys, each with the value it has when the file lacks it. Some are only carried along.
struct HotspotConfig {
    std::string gw_id = "malvoren_1";
    std::string hotspot_srv_addr = settings::kPortalUrl;
    std::string gw_inteface = "br-lan";
    std::string gw_addr = "10.200.0.1";
    std::string speed_limit = "50";
    std::string max_inactive_time = "900";
    int is_service = 1;
    int auth_encr = 0;
    int interval = 5;
    int autostart = 0;
    int http_port = 80;
    int ssl_port = 443;
    int enc_login = 0;
    int hs_login = 0;
    int rad_authport = 1812;
    int rad_acctport = 1813;
    int rad_coaport = 3799;
    std::string rad_secret = settings::kRadiusSecret;
    std::string rad_server2 = settings::kRadiusAddressA;
    std::string rad_server = settings::kRadiusAddressB;
    int rad_timeout = 8;
    int is_radius = 0;
    std::string web_folder = "Default";
    std::string dns_server = settings::kDefaultDnsServer;
    int enabled_https_redir = 0;
    int dns_web_filtering = 0;
    std::string dns_web_filter_ip = settings::kRadiusAddressA;
    int auto_update = 1;
    int ip_based_auth = 0;
    std::string api_key = "00-00-00-00-00";
    std::string controller_addr = settings::kControllerHost;
    std::string controller_port = "4446";
    int master_slave = 0;
    std::string api_net_plan = "1";
    std::string api_net_plan_name = "Unknow Plan";
    std::string api_url = settings::kCloudApiUrl;
    int api_show_connect = 1;

    std::int32_t max_inactive_seconds() const { return leading_int(max_inactive_time); }
};

}  // namespace kelvaro
