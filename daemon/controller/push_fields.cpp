#include "controller/push_fields.h"

#include "common/address.h"
#include "common/text.h"
#include "controller/group_log.h"

namespace kelvaro {
namespace {

// A field with this value counts as absent.
constexpr std::string_view kNotGiven = "*<>*";

constexpr std::pair<Field, WifiOption> kForEveryRadio[] = {
    {Field::ssid, WifiOption::ssid},
    {Field::guest_ssid, WifiOption::guest_ssid},
    {Field::radio_disabled, WifiOption::disabled},
    {Field::guest_disabled, WifiOption::guest_disabled},
    {Field::guest_key, WifiOption::guest_key},
};

constexpr std::pair<Field, WifiOption> kOneItemPerRadio[] = {
    {Field::channels, WifiOption::channel},
    {Field::powers, WifiOption::txpower},
};

std::size_t room_of(Field field) {
    switch (field) {
        case Field::mac:
        case Field::ip:
        case Field::dns_web_filter_ip: return 31;
        case Field::ssid:
        case Field::guest_ssid:
        case Field::guest_key: return 51;
        case Field::lan_dns: return 63;
        case Field::channels:
        case Field::powers: return 511;
        case Field::custom_whitelist: return 1023;
        default: return 15;
    }
}

// Null for a sound value.
const char* fault_of(Field field, const std::string& value) {
    if (value.size() > room_of(field)) return "too long";
    if (field != Field::custom_whitelist && value.find_first_of("\r\n") != std::string::npos) return "line break";
    if (field == Field::dns_web_filter_ip && !is_valid_ipv4(value)) return "not an address";
    return nullptr;
}

}  // namespace

Fields usable_push_fields(const Fields& push) {
    Fields usable;
    for (const auto& [field, value] : push) {
        if (value == kNotGiven) continue;
        if (const char* fault = fault_of(field, value)) {
            KELVARO_GROUP_ERROR("PUSHED FIELD %03d SKIPPED: %s", static_cast<int>(field), fault);
        } else {
            usable[field] = value;
        }
    }
    // Leading zeros or doubled dots pass for an address with us, but would keep the DNS server from starting.
    if (const auto filter = Ipv4::parse(field_value(usable, Field::dns_web_filter_ip))) {
        usable[Field::dns_web_filter_ip] = filter->text();
    }
    return usable;
}

std::vector<WifiSetting> pushed_wifi_settings(const Fields& push, int radio_count) {
    std::vector<WifiSetting> settings;
    for (const auto& [field, option] : kForEveryRadio) {
        const auto given = push.find(field);
        if (given == push.end()) continue;
        const bool opens = field == Field::guest_key && given->second == "0";
        for (int radio = 0; radio < radio_count; ++radio) {
            settings.push_back({opens ? WifiOption::guest_open : option, radio, given->second});
        }
    }
    for (const auto& [field, option] : kOneItemPerRadio) {
        const std::string list = field_value(push, field);
        int radio = 0;
        for (const auto item : str_tokenize(list, ",")) settings.push_back({option, radio++, std::string(item)});
    }
    return settings;
}

}  // namespace kelvaro
