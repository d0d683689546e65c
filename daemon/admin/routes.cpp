#include "admin/routes.h"

#include "admin/setters.h"
#include "common/encoding.h"
#include "common/log.h"
#include "common/settings.h"
#include "device/board.h"
#include "device/modems.h"
#include "device/placeholders.h"
#include "device/radios.h"
#include "web/replies.h"

namespace kelvaro {
namespace {

std::string show(std::string_view text) { return json_reply(text); }
std::string show(int number) { return json_number_reply(number); }
std::string outcome(bool done) { return json_reply(done ? "ok" : "error"); }

template <auto field>
std::string show_config(AdminCall& call) {
    return show((*call.services.config.hotspot_config()).*field);
}

template <auto field>
std::string show_status(AdminCall& call) {
    return show(call.services.status.status_texts().*field);
}

template <auto field>
std::string show_profile(AdminCall& call) {
    return show(call.services.profile.*field);
}

template <auto setter>
std::string change(AdminCall& call) {
    return outcome(setter(call.services, call.query));
}

// An open page asks for this every five seconds.
std::string get_uptime(AdminCall& call) {
    call.services.status.open_admin_status_window();
    return show_status<&Status::uptime>(call);
}

std::string get_one_eth(AdminCall& call) {
    return call.services.profile.port_mode_known ? show(call.services.wan.wan_port_in_lan()) : show(kUnavailable);
}

std::string get_inactive(AdminCall& call) {
    return show(call.services.config.hotspot_config()->max_inactive_seconds());
}

std::string get_api_vals(AdminCall& call) {
    const auto config = call.services.config.hotspot_config();
    return json_length_reply(json_object({
        {"api_key", json_string(config->api_key)},
        {"api_net_plan", json_string(config->api_net_plan)},
        {"api_net_plan_name", json_string(config->api_net_plan_name)},
        {"api_url", json_string(config->api_url)},
        {"api_show_connect", json_string(std::to_string(config->api_show_connect))},
    }));
}

std::string get_api_net_plans(AdminCall& call) {
    const CloudAccount account{call.query.text("api_key", 59), call.query.text("api_url", 99)};
    KELVARO_LOG(LOG_ERR, "%s", account.api_url.c_str());
    return json_comma_reply(call.services.cloud.api_get_net_plans(account));
}

std::string get_redir_url(AdminCall& call) {
    return show(percent_encode(call.services.config.hotspot_config()->hotspot_srv_addr, "._-$,;~()", HexCase::lower));
}

std::string get_network(AdminCall& call) {
    const WanSettings slots = call.services.wan.wan_settings();
    return wan_list_reply({slots.begin(), slots.end()});
}

std::string get_wifi_channels(AdminCall& call) {
    return show(get_wifi_channels_json(call.services.runner, call.services.uci));
}

std::string reboot(AdminCall&) {
    reboot_device(std::chrono::seconds(2));
    return show("Reboot");
}

std::string start_hs(AdminCall& call) {
    call.services.hotspot.hotspot_start();
    return outcome(call.services.hotspot.holds_guests());
}

std::string stop_hs(AdminCall& call) {
    call.services.hotspot.hotspot_stop();
    return outcome(!call.services.hotspot.holds_guests());
}

std::string do_flash(AdminCall& call) {
    const bool keep_settings = call.query.number("keep_settings", 1) != 0;
    return show(call.query.ok() ? call.firmware_image.flash(keep_settings) : "Error");
}

std::string set_password(AdminCall& call) {
    const std::string password = call.query.text("password", kLongestCredential);
    return outcome(call.query.ok() && call.session.set_admin_password(password));
}

struct Route {
    std::string_view path;
    AdminRoute answer;
};

constexpr Route kGetRoutes[] = {
    {"/get_router_model", show_profile<&Profile::board_model>},
    {"/get_qvra_ver", [](AdminCall&) { return show(settings::kVersion); }},
    {"/get_mac_addr", show_profile<&Profile::gateway_mac>},
    {"/get_my_ip", show_status<&Status::public_address>},
    {"/get_uptime", get_uptime},
    {"/get_radius_stat", [](AdminCall& call) { return show(call.services.radius.radius_status_text()); }},
    {"/get_users_stat", show_status<&Status::user_count>},
    {"/get_one_eth", get_one_eth},
    {"/get_wifi_ssid", show_status<&Status::ssid>},
    {"/get_wifi_ssid2", show_status<&Status::guest_ssid>},
    {"/get_wifi_disabled", show_status<&Status::radio_disabled>},
    {"/get_wifi_disabled2", show_status<&Status::guest_disabled>},
    {"/get_wifi_pass2", show_status<&Status::guest_key>},
    {"/get_rad_timeout", show_status<&Status::rad_timeout_value>},
    {"/get_inactive", get_inactive},
    {"/get_enabled_https_redir", show_config<&HotspotConfig::enabled_https_redir>},
    {"/get_auto_update", show_config<&HotspotConfig::auto_update>},
    {"/get_controller_addr", show_config<&HotspotConfig::controller_addr>},
    {"/get_controller_port", show_config<&HotspotConfig::controller_port>},
    {"/get_master_slave", show_config<&HotspotConfig::master_slave>},
    {"/get_ap_domain", [](AdminCall& call) { return show(call.services.dns_server.ap_domain()); }},
    {"/get_dns_web_filtering", show_config<&HotspotConfig::dns_web_filtering>},
    {"/get_ip_based_auth", show_config<&HotspotConfig::ip_based_auth>},
    {"/get_api_vals", get_api_vals},
    {"/get_api_net_plans", get_api_net_plans},
    {"/get_dns_web_filter_ip", show_config<&HotspotConfig::dns_web_filter_ip>},
    {"/get_api_key", show_config<&HotspotConfig::api_key>},
    {"/set_wifi", change<set_wifi>},
    {"/set_wifi2", change<set_wifi2>},
    {"/get_dns_ip", show_status<&Status::lan_dns>},
    {"/set_dns_ip", change<set_dns_ip>},
    {"/set_autostart", change<set_autostart>},
    {"/get_autostart", show_config<&HotspotConfig::autostart>},
    {"/get_modem_devices", [](AdminCall&) { return show(get_modem_devices_json()); }},
    {"/get_modem_data", [](AdminCall&) { return show(get_modem_data_json()); }},
    {"/get_redir_url", get_redir_url},
    {"/get_secret", show_config<&HotspotConfig::rad_secret>},
    {"/get_radius_ip", show_config<&HotspotConfig::rad_server>},
    {"/get_radius2_ip", show_config<&HotspotConfig::rad_server2>},
    {"/get_started", [](AdminCall& call) { return show(call.services.hotspot.hotspot_enabled()); }},
    {"/get_network", get_network},
    {"/get_wifichanneles", get_wifi_channels},
    {"/reboot", reboot},
    {"/set_network", change<set_network>},
    {"/get_devwhitelist", [](AdminCall& call) { return show(call.services.whitelists.devwhitelist_text()); }},
    {"/get_whitelist", [](AdminCall& call) { return show(call.services.whitelists.whitelist_text()); }},
    {"/set_whitelist", change<set_whitelist>},
    {"/set_dev_whitelist", change<set_dev_whitelist>},
    {"/start_hs", start_hs},
    {"/stop_hs", stop_hs},
    {"/do_flash", do_flash},
    {"/set_password", set_password},
};

}  // namespace

AdminRoute find_get_route(std::string_view path) {
    for (const auto& route : kGetRoutes) {
        if (route.path == path) return route.answer;
    }
    return nullptr;
}

}  // namespace kelvaro
