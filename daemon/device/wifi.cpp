#include "device/wifi.h"

#include "device/uci_edit.h"

namespace kelvaro {

bool guest_wifi_is_open(const Uci& uci) { return uci.uci_get("wireless.guest0.encryption") == "none"; }

WifiOutcome Wifi::apply(const std::vector<WifiSetting>& settings) {
    const WifiOutcome outcome = store_and_reload(settings);
    if (outcome.reloaded) clock_.pause(std::chrono::seconds(15));
    return outcome;
}

WifiOutcome Wifi::store_and_reload(const std::vector<WifiSetting>& settings) {
    UciEdit edit(uci_);
    for (const auto& setting : settings) stage(edit, setting);
    if (!edit.changed() || !edit.commit("wireless")) return {edit.ok(), false};
    return {runner_.succeeds({"wifi"}) && edit.ok(), true};
}

void Wifi::stage(UciEdit& edit, const WifiSetting& setting) {
    const auto& [option, number, value] = setting;
    const std::string radio = "wireless.radio" + std::to_string(number);
    const std::string hotspot = "wireless.default_radio" + std::to_string(number);
    const std::string guest = "wireless.guest" + std::to_string(number);
    switch (option) {
        case WifiOption::ssid: edit.set_if_changed(hotspot + ".ssid", value); break;
        case WifiOption::disabled: edit.set_if_changed(hotspot + ".disabled", value); break;
        case WifiOption::guest_ssid: edit.set_if_changed(guest + ".ssid", value); break;
        case WifiOption::guest_disabled: edit.set_if_changed(guest + ".disabled", value); break;
        case WifiOption::channel: edit.set_if_changed(radio + ".channel", value); break;
        case WifiOption::txpower: edit.set_if_changed(radio + ".txpower", value); break;
        case WifiOption::guest_key:
            if (number == 0) status_.set_guest_key(value);
            edit.set_if_changed(guest + ".key", value);
            edit.set_if_changed(guest + ".encryption", "psk2");
            break;
        case WifiOption::guest_open:
            if (number == 0) status_.set_guest_key(kEmptyOption);
            if (edit.set_if_changed(guest + ".encryption", "none")) edit.remove(guest + ".key");
            break;
    }
}

}  // namespace kelvaro
