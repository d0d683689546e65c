#include "controller/own_status.h"

#include "common/settings.h"
#include "common/text.h"
#include "controller/garden_list.h"
#include "controller/probes.h"
#include "device/board.h"

namespace kelvaro {

OwnStatus::OwnStatus(const ControllerServices& services, const OwnWifiInfo& wifi)
    : services_(services), wifi_(wifi), cpu_count_(kctrl_cpu_count()) {}

void OwnStatus::set_identity(double bench_points, Ipv4 local_ip, const std::string& public_ip) {
    const auto remembered = remembered_.lock();
    (*remembered)[Field::points] = str_format("%lf", bench_points);
    (*remembered)[Field::ip] = local_ip.text();
    (*remembered)[Field::public_ip] = public_ip;
}

void OwnStatus::kctrl_lan_dns_refresh() {
    const std::string lan_dns = kctrl_lan_dns(services_.uci);
    (*remembered_.lock())[Field::lan_dns] = lan_dns;
}

Fields OwnStatus::status() const {
    const auto config = services_.config.hotspot_config();
    Fields status{
        {Field::mac, services_.profile.gateway_mac},
        {Field::model, services_.profile.board_model},
        {Field::https_redir, std::to_string(config->enabled_https_redir)},
        {Field::auto_update, std::to_string(config->auto_update)},
        {Field::dns_web_filtering, std::to_string(config->dns_web_filtering)},
        {Field::dns_web_filter_ip, config->dns_web_filter_ip},
        {Field::uptime, std::to_string(uptime_seconds().value_or(0))},
        {Field::clients, std::to_string(services_.clients.client_count_get())},
        {Field::autostart_cfg, std::to_string(config->autostart)},
        {Field::autostart_run, flag_text(services_.hotspot.hotspot_enabled())},
        {Field::max_inactive_time, std::to_string(config->max_inactive_seconds())},
        {Field::version, settings::kVersion},
        {Field::update_available, flag_text(services_.firmware.newer_firmware())},
    };
    status.merge(remembered_.copy());
    status.merge(wifi_.status());
    status.merge(garden_status(services_.whitelists.whitelist_text()));
    return status;
}

Usage OwnStatus::usage() const {
    return {services_.clients.client_count_get(), kctrl_mem_usage(services_.runner), kctrl_load_average(cpu_count_)};
}

}  // namespace kelvaro
