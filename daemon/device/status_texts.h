#pragma once

#include <string>

#include "common/guarded.h"
#include "common/uci.h"
#include "device/placeholders.h"

namespace kelvaro {

struct Status {
    std::string public_address = kPleaseWait;
    std::string uptime = kPleaseWait;
    int user_count = 0;
    std::string lan_dns = kPleaseWait;
    std::string ssid = kPleaseWait;
    std::string guest_ssid = kPleaseWait;
    std::string radio_disabled;
    std::string guest_disabled;
    std::string guest_key;
    int rad_timeout_value = 0;
};

// What the administration page shows that is too slow to find out while it waits. Any thread may call.
class StatusTexts {
public:
    StatusTexts(Runner& runner, const Uci& uci) : runner_(runner), uci_(uci) {}

    Status status_texts() const { return status_.copy(); }

    // This may take three seconds.
    void refresh_status_info();
    // The part of it that a setter outdates. The page saves back what it shows, so an old text would undo the change.
    void refresh_network_texts();
    void refresh_uptime_users(int user_count);
    void set_guest_key(const std::string& key) { status_.lock()->guest_key = key; }
    void set_rad_timeout_value(int seconds) { status_.lock()->rad_timeout_value = seconds; }

    // The texts are worth refreshing only for a minute after a page last asked.
    void open_admin_status_window() { *admin_status_window_.lock() = 1; }
    // Once a second. True while the window is open.
    bool advance_admin_status_window();

private:
    void show(std::string Status::*field, std::string text) { (*status_.lock()).*field = std::move(text); }
    std::string option_text(const char* key, const char* when_empty) const;

    Runner& runner_;
    const Uci& uci_;
    Guarded<Status> status_;
    Guarded<int> admin_status_window_{0};
};

}  // namespace kelvaro
