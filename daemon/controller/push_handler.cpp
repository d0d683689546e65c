#include "controller/push_handler.h"

#include "common/files.h"
#include "common/lifetime.h"
#include "common/paths.h"
#include "common/text.h"
#include "controller/garden_list.h"
#include "controller/group_log.h"
#include "controller/push_fields.h"
#include "device/board.h"

namespace kelvaro {
namespace {

bool is_given(const Fields& push, Field field) { return push.count(field) != 0; }

bool note_failure(bool stored, const char* what) {
    if (!stored) KELVARO_GROUP_ERROR("PUSH COULD NOT STORE %s", what);
    return stored;
}

}  // namespace

void PushHandler::kctrl_msg_apply_config(const Fields& fields) {
    const Fields push = usable_push_fields(fields);
    store_line(push, Field::autostart_cfg, "autostart");
    store_line(push, Field::dns_web_filtering, "dns_web_filtering");
    store_filter(push);
    store_line(push, Field::max_inactive_time, "max_inactive_time");
    store_line(push, Field::auto_update, "auto_update");
    obey_update_order(push);
    store_line(push, Field::https_redir, "enabled_https_redir");
    const bool dhcp_changed = store_new_lan_dns(push);
    store_walled_garden(push);
    apply_wifi(push);

    const bool reboot_ordered = is_given(push, Field::reboot) && field_value(push, Field::reboot) != "0";
    if (reboot_ordered || dhcp_changed) {
        services_.hotspot.leave(Hotspot::Leaving::for_good);
        reboot_device();
    }
}

void PushHandler::store_line(const Fields& push, Field field, const char* key) {
    if (is_given(push, field))
        note_failure(services_.config.kctrl_ini_replace_line(key, field_value(push, field)), key);
}

void PushHandler::store_filter(const Fields& push) {
    if (!is_given(push, Field::dns_web_filter_ip)) return;
    // The file rather than the record, which does not know of earlier pushes.
    const bool filtering = is_given(push, Field::dns_web_filtering)
                               ? contains(field_value(push, Field::dns_web_filtering), "1")
                               : services_.config.stored_config().dns_web_filtering != 0;
    note_failure(services_.dns_server.set_filter_line(filtering, field_value(push, Field::dns_web_filter_ip)),
                 paths::kDnsmasqConf);
    store_line(push, Field::dns_web_filter_ip, "dns_web_filter_ip");
}

// The watchdog installs the firmware once we have left.
void PushHandler::obey_update_order(const Fields& push) {
    if (field_value(push, Field::update_order) != "1" || !services_.firmware.confirm_newer_firmware()) return;
    services_.hotspot.leave(Hotspot::Leaving::for_update);
    end_process(0);
}

bool PushHandler::store_new_lan_dns(const Fields& push) {
    if (!is_given(push, Field::lan_dns)) return false;
    const std::string servers = field_value(push, Field::lan_dns);
    const auto stored = services_.uci.uci_get("dhcp.lan.dhcp_option");
    if (stored == servers || stored == "6," + servers) return false;
    return note_failure(store_lan_dns(services_.uci, servers), "the LAN DNS");
}

void PushHandler::store_walled_garden(const Fields& push) {
    const auto groups = pushed_groups(push);
    const bool has_custom = is_given(push, Field::custom_whitelist);
    if (!groups && !has_custom) return;
    const bool stored = edit_file(paths::kWhitelist, [&](std::string list) {
        if (groups) list = kctrl_whitelist_write_groups(list, *groups);
        if (has_custom) list = kctrl_whitelist_write_custom(list, field_value(push, Field::custom_whitelist));
        return list;
    });
    if (note_failure(stored, paths::kWhitelist)) services_.whitelists.load_whitelist();
}

void PushHandler::apply_wifi(const Fields& push) {
    const WifiOutcome outcome = services_.wifi.apply(pushed_wifi_settings(push, wifi_info_.radio_count()));
    note_failure(outcome.ok, "every Wi-Fi setting");
    if (outcome.reloaded) wifi_info_.kctrl_wifi_info_refresh();
}

}  // namespace kelvaro
