#include "admin/setters.h"

#include <algorithm>
#include <cctype>

#include "common/address.h"
#include "common/files.h"
#include "common/paths.h"
#include "common/text.h"
#include "device/radios.h"

namespace kelvaro {
namespace {

// What hostapd takes: 802.11 allows 32 bytes, and a line break would end its line of the radio's configuration.
bool is_ssid(std::string_view ssid) { return !ssid.empty() && ssid.size() <= 32 && !has_control_character(ssid); }

// hostapd counts a WPA passphrase in bytes.
bool is_passphrase(std::string_view key) { return key.size() >= 8 && key.size() <= 63 && !has_control_character(key); }

// "-1" leaves a radio's channel as it is. Any other must be one that the page offers for that radio, or "auto".
bool are_channels_of_radios(Runner& runner, const std::vector<std::string>& channels, int count) {
    std::optional<std::vector<std::vector<PhyChannel>>> radios;
    for (std::size_t radio = 0; radio < channels.size() && static_cast<int>(radio) < count; ++radio) {
        const std::string& channel = channels[radio];
        if (channel == "-1" || channel == "auto") continue;
        if (!radios) radios = radio_channels(runner);
        if (radio >= radios->size()) return false;
        const auto& offered = (*radios)[radio];
        if (std::none_of(offered.begin(), offered.end(), [&](const auto& each) { return each.number == channel; })) {
            return false;
        }
    }
    return true;
}

// As the programs that read it write it back.
bool is_address(std::string_view address) {
    const auto parsed = Ipv4::parse(address);
    return parsed && parsed->text() == address;
}

// Addresses joined by commas, each written as the DNS server reads it.
bool is_address_list(std::string_view list) {
    const auto addresses = split(list, ',');
    return std::all_of(addresses.begin(), addresses.end(), is_address);
}

// The protocols that the page offers for a modem.
bool is_modem_protocol(std::string_view protocol) {
    constexpr std::string_view kModemProtocols[] = {"ppp", "acm", "rndis", "ncm", "qmi", "mbim", "hso"};
    return std::count(std::begin(kModemProtocols), std::end(kModemProtocols), protocol) > 0;
}

// A file directly under /dev, as the modem list names them: "ttyUSB2", "cdc-wdm0".
bool is_port_name(std::string_view name) {
    const auto allowed = [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '_' || c == '.'; };
    return !name.empty() && name != "." && name != ".." && std::all_of(name.begin(), name.end(), allowed);
}

// An empty field leaves its setting out.
bool are_valid_fields(const WanMode& mode) {
    switch (mode.protocol) {
        case WanProtocol::static_address: {
            const auto fits = [](const std::string& field) { return field.empty() || is_address(field); };
            return fits(mode.ipaddr) && fits(mode.netmask) && fits(mode.gateway);
        }
        case WanProtocol::usb_modem:
            // An RNDIS modem is a network interface, and no device file is used.
            return is_modem_protocol(mode.modem_proto) &&
                   (is_port_name(mode.device) || (mode.modem_proto == "rndis" && mode.device.empty()));
        default: return true;
    }
}

// A board whose one port serves either side must be told which, as the page does: "0" for the LAN, "1" for the uplink.
// Taking nothing for 0 would give its uplink to the LAN, and another number would set up an uplink that nobody chose.
bool names_port_mode(const Profile& profile, Query& query) {
    if (!profile.port_mode_known) return true;
    const auto op_mode = query.given("op_mode", 1);
    return op_mode == "0" || op_mode == "1";
}

bool apply_wifi(const AdminServices& services, const std::vector<WifiSetting>& settings) {
    const WifiOutcome outcome = services.wifi.apply(settings);
    if (outcome.reloaded) {
        services.status.refresh_network_texts();
        services.controller.kctrl_wifi_info_refresh();
    }
    services.controller.force_report();
    services.clock.pause(std::chrono::milliseconds(5));
    return outcome.ok;
}

PortMode read_port_mode(const Profile& profile, Query& query) {
    if (!profile.port_mode_known) return PortMode::own_wan_port;
    return query.text("op_mode", 1) == "0" ? PortMode::lan : PortMode::uplink;
}

// None for a protocol that we do not know.
std::optional<WanMode> read_wan_mode(const Profile& profile, Query& query) {
    const std::string protocol = query.text("protocol", 19);
    WanMode mode;
    if (protocol == "static") {
        mode.protocol = WanProtocol::static_address;
        mode.ipaddr = query.text("ipaddr", 19);
        mode.netmask = query.text("netmask", 19);
        mode.gateway = query.text("gateway", 19);
    } else if (protocol == "pppoe" || protocol == "3g") {
        mode.protocol = protocol == "3g" ? WanProtocol::usb_modem : WanProtocol::pppoe;
        mode.username = query.text("user", 49);
        mode.password = query.text("password", 49);
    } else if (protocol != "dhcp") {
        return std::nullopt;
    }
    if (mode.protocol == WanProtocol::usb_modem) {
        mode.apn = query.text("apn", 19);
        mode.modem_proto = query.text("modemproto", 19);
        mode.device = query.text("device", 19);
        mode.pincode = query.text("pin", 9);
    } else {
        mode.op_mode = read_port_mode(profile, query);
    }
    return mode;
}

// The page joins the lines with "|" and writes "#" as "@".
bool store_list(Query& query, std::string_view variable, const char* path) {
    const std::string list = query.text(variable, 4091);
    return query.ok() && replace_file(path, str_replace(str_replace(list, "@", "#"), "|", "\n"));
}

struct SavedVariable {
    const char* name;
    std::size_t longest;
    const char* key = name;
};

constexpr SavedVariable kSavedVariables[] = {
    {"redir_url", 99, "hotspot_srv_addr"},
    {"inactive", 9, "max_inactive_time"},
    {"val", 1, "autostart"},
    {"rad_secret", 99},
    {"radius2_ip", 99, "rad_server2"},
    {"radius_ip", 99, "rad_server"},
    {"radius_timeout", 9, "rad_timeout"},
    {"enbl_https_redir", 9, "enabled_https_redir"},
    {"dns_web_filtering", 9},
    {"dns_web_filter_ip", 31},
    {"auto_update", 9},
    {"master_slave", 9},
    {"ip_based_auth", 9},
    {"api_key", 63},
    {"api_show_connect", 9},
    {"api_net_plan", 31},
    {"api_net_plan_name", 99},
    {"api_url", 99},
    {"controller_addr", 63},
    {"controller_port", 63},
};

// None when a value is refused.
std::optional<ConfigFile::Values> read_config_values(const HotspotConfig& stored, Query& query) {
    // The page has no fields for most of the cloud's settings, and a save must not wipe them.
    ConfigFile::Values values = {
        {"api_key", stored.api_key},           {"api_show_connect", std::to_string(stored.api_show_connect)},
        {"api_net_plan", stored.api_net_plan}, {"api_net_plan_name", stored.api_net_plan_name},
        {"api_url", stored.api_url},
    };
    for (const auto& [name, longest, key] : kSavedVariables) {
        if (const auto value = query.given(name, longest)) values[key] = *value;
    }
    if (!query.ok()) return std::nullopt;

    std::string& inactive = values["max_inactive_time"];
    inactive = std::to_string(std::clamp<std::int32_t>(leading_int(inactive), 60, 86400));

    // The DNS server reads this one, more strictly than we do, and does not start with a line that it dislikes.
    if (std::string& filter = values["dns_web_filter_ip"]; !filter.empty()) {
        const auto address = Ipv4::parse(filter);
        if (!address) return std::nullopt;
        filter = address->text();
    }
    return values;
}

}  // namespace

bool set_wifi(const AdminServices& services, Query& query) {
    const std::string ssid = query.text("ssid", 99);
    const std::string disabled = query.text("disabled", 1);
    const int count = query.number("count", 2);
    const std::vector channels = {query.text("chnl0", 4), query.text("chnl1", 4), query.text("chnl2", 4)};
    if (!query.ok() || (count > 0 && !is_ssid(ssid)) || !are_channels_of_radios(services.runner, channels, count)) {
        return false;
    }

    std::vector<WifiSetting> settings;
    for (int radio = 0; radio < count; ++radio) {
        settings.push_back({WifiOption::disabled, radio, disabled});
        settings.push_back({WifiOption::ssid, radio, ssid});
        if (radio < static_cast<int>(channels.size()) && channels[radio] != "-1") {
            settings.push_back({WifiOption::channel, radio, channels[radio]});
        }
    }
    return apply_wifi(services, settings);
}

bool set_wifi2(const AdminServices& services, Query& query) {
    const std::string ssid = query.text("ssid", 99);
    const std::string key = query.text("pass", 63);
    const bool open = query.number("is_hs", 1) != 0;
    const std::string disabled = query.text("disabled", 1);
    const int count = query.number("count", 2);
    if (!query.ok()) return false;
    // A key is checked even for a network that stays off, since a later change of that one setting would switch it on.
    if (count > 0 && (!is_ssid(ssid) || (!open && !is_passphrase(key)))) return false;

    std::vector<WifiSetting> settings;
    for (int radio = 0; radio < count; ++radio) {
        settings.push_back({WifiOption::guest_disabled, radio, disabled});
        settings.push_back({WifiOption::guest_ssid, radio, ssid});
        settings.push_back({open ? WifiOption::guest_open : WifiOption::guest_key, radio, key});
    }
    return apply_wifi(services, settings);
}

bool set_dns_ip(const AdminServices& services, Query& query) {
    const std::string servers = query.text("dns", 99);
    if (!query.ok() || !is_address_list(servers)) return false;

    const bool done = services.dns_server.set_lan_dns(servers);
    services.status.refresh_network_texts();
    services.controller.kctrl_lan_dns_refresh();
    services.controller.force_report();
    return done;
}

bool set_network(const AdminServices& services, Query& query) {
    const auto mode = read_wan_mode(services.profile, query);
    if (!query.ok() || (mode && !are_valid_fields(*mode))) return false;
    if (mode && mode->protocol != WanProtocol::usb_modem && !names_port_mode(services.profile, query)) return false;

    const bool done = !mode || services.wan.set_wan_mode(*mode);
    services.wan.read_wan_settings();
    services.controller.force_report();
    return done;
}

bool set_whitelist(const AdminServices& services, Query& query) {
    if (!store_list(query, "white_list", paths::kWhitelist)) return false;
    services.whitelists.load_whitelist();
    services.controller.force_report();
    return true;
}

bool set_dev_whitelist(const AdminServices& services, Query& query) {
    if (!store_list(query, "dev_white_list", paths::kDeviceWhitelist)) return false;
    services.whitelists.load_dev_whitelist();
    services.controller.force_report();
    return true;
}

bool set_autostart(const AdminServices& services, Query& query) {
    const auto ap_domain = query.given("ap_domain", 63);
    const auto values = read_config_values(*services.config.hotspot_config(), query);
    if (!values || (ap_domain && !is_host_name(*ap_domain)) || !services.config.save(*values)) return false;

    const auto saved = services.config.hotspot_config();
    services.status.set_rad_timeout_value(saved->rad_timeout);
    const bool filter_set =
        services.dns_server.set_filter_line(saved->dns_web_filtering == 1, saved->dns_web_filter_ip);
    const bool name_set = !ap_domain || services.dns_server.set_ap_domain(*ap_domain);
    services.controller.force_report();
    return filter_set && name_set;
}

}  // namespace kelvaro
