#pragma once

#include <string>
#include <vector>

#include "common/clock.h"
#include "common/uci.h"
#include "device/status_texts.h"

namespace kelvaro {

class UciEdit;

// Each radio carries the hotspot's own network and a second one, which the base system's settings call "guest".
enum class WifiOption {
    ssid,
    disabled,
    guest_ssid,
    guest_disabled,
    guest_key,   // also switches WPA2 on
    guest_open,  // takes no value
    channel,
    txpower
};

struct WifiSetting {
    WifiOption option;
    int radio = 0;
    std::string value;
};

struct WifiOutcome {
    bool ok = true;
    bool reloaded = false;  // what was known about the radios is out of date
};

bool guest_wifi_is_open(const Uci& uci);

// Changes the Wi-Fi settings, for the administrator and the controller service alike. Any thread may call.
class Wifi {
public:
    Wifi(Runner& runner, Uci& uci, Clock& clock, StatusTexts& status)
        : runner_(runner), uci_(uci), clock_(clock), status_(status) {}

    // Writes the settings in their order; one that fails does not hold up the rest. When any differed from what was
    // stored, this restarts the radios and gives them 15 s to come up.
    [[nodiscard]] WifiOutcome apply(const std::vector<WifiSetting>& settings);

private:
    WifiOutcome store_and_reload(const std::vector<WifiSetting>& settings);
    void stage(UciEdit& edit, const WifiSetting& setting);

    Runner& runner_;
    Uci& uci_;
    Clock& clock_;
    StatusTexts& status_;
};

}  // namespace kelvaro
