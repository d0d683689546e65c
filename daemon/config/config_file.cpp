#include "config/config_file.h"

#include "common/files.h"
#include "common/text.h"
#include "config/ini.h"

namespace kelvaro {
namespace {

template <typename T>
struct Key {
    const char* name;
    T HotspotConfig::*field;
};

constexpr Key<std::string> kTextKeys[] = {
    {"gw_id", &HotspotConfig::gw_id},
    {"hotspot_srv_addr", &HotspotConfig::hotspot_srv_addr},
    {"gw_inteface", &HotspotConfig::gw_inteface},
    {"gw_addr", &HotspotConfig::gw_addr},
    {"speed_limit", &HotspotConfig::speed_limit},
    {"max_inactive_time", &HotspotConfig::max_inactive_time},
    {"rad_secret", &HotspotConfig::rad_secret},
    {"rad_server2", &HotspotConfig::rad_server2},
    {"rad_server", &HotspotConfig::rad_server},
    {"web_folder", &HotspotConfig::web_folder},
    {"dns_server", &HotspotConfig::dns_server},
    {"dns_web_filter_ip", &HotspotConfig::dns_web_filter_ip},
    {"api_key", &HotspotConfig::api_key},
    {"controller_addr", &HotspotConfig::controller_addr},
    {"controller_port", &HotspotConfig::controller_port},
    {"api_net_plan", &HotspotConfig::api_net_plan},
    {"api_net_plan_name", &HotspotConfig::api_net_plan_name},
    {"api_url", &HotspotConfig::api_url},
};

constexpr Key<int> kNumberKeys[] = {
    {"is_service", &HotspotConfig::is_service},
    {"auth_encr", &HotspotConfig::auth_encr},
    {"interval", &HotspotConfig::interval},
    {"autostart", &HotspotConfig::autostart},
    {"http_port", &HotspotConfig::http_port},
    {"ssl_port", &HotspotConfig::ssl_port},
    {"enc_login", &HotspotConfig::enc_login},
    {"hs_login", &HotspotConfig::hs_login},
    {"rad_authport", &HotspotConfig::rad_authport},
    {"rad_acctport", &HotspotConfig::rad_acctport},
    {"rad_coaport", &HotspotConfig::rad_coaport},
    {"rad_timeout", &HotspotConfig::rad_timeout},
    {"is_radius", &HotspotConfig::is_radius},
    {"enabled_https_redir", &HotspotConfig::enabled_https_redir},
    {"dns_web_filtering", &HotspotConfig::dns_web_filtering},
    {"auto_update", &HotspotConfig::auto_update},
    {"ip_based_auth", &HotspotConfig::ip_based_auth},
    {"master_slave", &HotspotConfig::master_slave},
    {"api_show_connect", &HotspotConfig::api_show_connect},
};

struct SavedLine {
    const char* key;
    const char* fixed_value = nullptr;  // without one, the value is the administrator's
};

constexpr SavedLine kSavedLines[] = {
    {"hotspot_srv_addr"},
    {"gw_inteface", "br-lan"},
    {"gw_addr", "10.200.0.1"},
    {"speed_limit", "999"},
    {"max_inactive_time"},
    {"gw_id", "hotspot_1"},
    {"is_service", "1"},
    {"auth_encr", "0"},
    {"interval", "5"},
    {"autostart"},
    {"http_port", "80"},
    {"ssl_port", "463"},
    {"enc_login", "0"},
    {"rad_acctport", "1813"},
    {"rad_authport", "1812"},
    {"rad_coaport", "3799"},
    {"rad_secret"},
    {"rad_server2"},
    {"rad_server"},
    {"rad_timeout"},
    {"is_radius", "1"},
    {"web_folder", "Default"},
    {"dns_server", settings::kShippedDnsServer},
    {"local_hs", "0"},
    {"enabled_https_redir"},
    {"dns_web_filtering"},
    {"dns_web_filter_ip"},
    {"auto_update"},
    {"master_slave"},
    {"ip_based_auth"},
    {"api_key"},
    {"api_show_connect"},
    {"api_net_plan"},
    {"api_net_plan_name"},
    {"api_url"},
    {"controller_addr"},
    {"controller_port"},
};

std::string entry_name(const char* key) { return std::string("configuration:") + key; }

// The key opens its line. The same words further on are another key's value, such as a plan's name or a secret.
bool is_line_of(std::string_view line, std::string_view key) {
    return starts_with(line, key) && starts_with(line.substr(key.size()), " =");
}

HotspotConfig read_record(const dictionary& entries) {
    HotspotConfig config;
    for (const auto& [name, field] : kTextKeys) {
        if (const char* text = iniparser_getstring(&entries, entry_name(name).c_str(), nullptr)) config.*field = text;
    }
    for (const auto& [name, field] : kNumberKeys) {
        config.*field = iniparser_getint(&entries, entry_name(name).c_str(), config.*field);
    }
    return config;
}

}  // namespace

ConfigFile::ConfigFile(std::string path) : path_(std::move(path)), record_(std::make_shared<HotspotConfig>()) {}

bool ConfigFile::load_config() {
    // Held over the read, so that of two saves the later file also gives the later record.
    const auto record = record_.lock();
    const IniDictionary entries(iniparser_load(path_.c_str()));
    if (entries) *record = std::make_shared<HotspotConfig>(read_record(*entries));
    return entries != nullptr;
}

bool ConfigFile::save(const Values& values) {
    std::string text = "[configuration]\n\n";
    for (const auto& [key, fixed_value] : kSavedLines) {
        const auto given = values.find(key);
        const auto line = ini_line(key, fixed_value ? fixed_value : given != values.end() ? given->second : "");
        if (!line) return false;
        text += *line;
    }
    return replace_file(path_, text + '\n', 0600) && load_config();
}

bool ConfigFile::kctrl_ini_replace_line(std::string_view key, std::string_view value) {
    const auto line = ini_line(key, value);
    const auto is_key_line = [key](std::string_view old_line) { return is_line_of(old_line, key); };
    return line && edit_file(path_, [&](const auto& text) { return set_line(text, is_key_line, *line); });
}

HotspotConfig ConfigFile::stored_config() const {
    const IniDictionary entries(iniparser_load(path_.c_str()));
    return entries ? read_record(*entries) : *hotspot_config();
}

void ConfigFile::migrate_portal_url() {
    HotspotConfig migrated = *hotspot_config();
    if (!contains(migrated.hotspot_srv_addr, settings::kFormerPortalHost)) return;
    migrated.hotspot_srv_addr = settings::kPortalUrl;
    *record_.lock() = std::make_shared<HotspotConfig>(std::move(migrated));

    // A file that cannot be rewritten now is migrated again at the next start.
    static_cast<void>(edit_file(path_, [this](const auto&) -> std::optional<std::string> {
        const IniDictionary entries(iniparser_load(path_.c_str()));
        if (!entries) return std::nullopt;
        iniparser_set(entries.get(), entry_name("hotspot_srv_addr").c_str(), settings::kPortalUrl);
        return ini_dump(*entries);
    }));
}

}  // namespace kelvaro
