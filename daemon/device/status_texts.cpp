#include "device/status_texts.h"

#include "device/board.h"
#include "device/dns_server.h"

namespace kelvaro {
namespace {

struct WifiText {
    const char* key;
    std::string Status::*field;
};

constexpr WifiText kWifiTexts[] = {
    {"wireless.default_radio0.disabled", &Status::radio_disabled},
    {"wireless.guest0.disabled", &Status::guest_disabled},
    {"wireless.default_radio0.ssid", &Status::ssid},
    {"wireless.guest0.ssid", &Status::guest_ssid},
};

}  // namespace

// Each text is found before the lock is taken, so that no reader waits for a command.
void StatusTexts::refresh_status_info() {
    show(&Status::public_address, fetch_public_address(runner_).value_or(kUnavailable));
    refresh_network_texts();
    show(&Status::guest_key, option_text("wireless.guest0.key", kEmptyOption));
}

void StatusTexts::refresh_network_texts() {
    show(&Status::lan_dns, get_lan_dns(uci_));
    for (const auto& [key, field] : kWifiTexts) show(field, option_text(key, kUnavailable));
}

std::string StatusTexts::option_text(const char* key, const char* when_empty) const {
    const std::string value = uci_.uci_get(key).value_or(kUnavailable);
    return value.empty() ? when_empty : value;
}

void StatusTexts::refresh_uptime_users(int user_count) {
    const auto seconds = uptime_seconds();
    const auto status = status_.lock();
    status->user_count = user_count;
    if (seconds) {
        status->uptime = get_uptime_text(*seconds);
    } else if (status->uptime == kPleaseWait) {
        status->uptime = kUnavailable;
    }
}

bool StatusTexts::advance_admin_status_window() {
    constexpr int kClosesAt = 61;
    const auto window = admin_status_window_.lock();
    if (*window > 0 && ++*window >= kClosesAt) *window = 0;
    return *window > 0;
}

}  // namespace kelvaro
