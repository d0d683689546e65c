#include "controller/wifi_info.h"

#include <algorithm>

#include "common/files.h"
#include "common/text.h"
#include "device/radios.h"

namespace kelvaro {
namespace {

struct TextOption {
    Field field;
    const char* key;
    std::size_t room;
};

constexpr TextOption kTextOptions[] = {
    {Field::ssid, "wireless.default_radio0.ssid", 49},
    {Field::guest_ssid, "wireless.guest0.ssid", 49},
    {Field::guest_key, "wireless.guest0.key", 55},
};

constexpr std::pair<Field, const char*> kFlagOptions[] = {
    {Field::radio_disabled, "wireless.default_radio0.disabled"},
    {Field::guest_disabled, "wireless.guest0.disabled"},
};

// A channel on which we may not start sending is left out of the channels, but the controller service expects its
// power.
void take_channels(std::string_view phy_info, const std::string& configured, Radio& radio) {
    for (const PhyChannel& channel : usable_channels(phy_info)) {
        if (radio.max_power.size() < Radio::kSlots) radio.max_power.push_back(channel.max_power);
        if (channel.no_ir || radio.channels.size() >= Radio::kSlots) continue;
        radio.channels.push_back(channel.number == configured ? channel.number + '*' : channel.number);
    }
}

std::optional<int> kctrl_radio_txpower(Runner& runner, const std::string& phy) {
    const std::string info = runner.output_of({"iwinfo", phy, "info"}).value_or("");
    std::optional<int> power;
    for (const auto line : split_lines(info)) {
        const auto words = str_tokenize(line, " \t");
        if (contains(line, "Tx-Power:") && words.size() > 1) power = leading_int(words[1]);
    }
    return power;
}

}  // namespace

void OwnWifiInfo::kctrl_wifi_info_refresh() {
    const std::lock_guard<std::mutex> turn(refreshing_);
    Info info = info_.copy();
    read_networks(info.networks);
    read_radios(info);
    *info_.lock() = std::move(info);
}

Fields OwnWifiInfo::status() const {
    const auto info = info_.lock();
    Fields status = info->networks;
    add_radio_lists(status, info->radios);
    return status;
}

void OwnWifiInfo::read_networks(Fields& networks) const {
    for (const auto& [field, key, room] : kTextOptions)
        networks[field] = uci_.uci_get(key).value_or("").substr(0, room);
    for (const auto& [field, key] : kFlagOptions) {
        networks[field] = std::to_string(leading_int(uci_.uci_get(key).value_or(networks[field])));
    }
}

void OwnWifiInfo::read_radios(Info& info) const {
    for (Radio& radio : info.radios) radio = Radio{{}, {}, radio.cur_txpower};

    std::size_t count = 0;
    for (const auto& phy : list_directory(phy_directory_)) {
        if (!starts_with(phy, "phy")) continue;
        const std::size_t index = count++;
        if (index >= info.radios.size()) continue;
        const std::string configured = wifi_radio_channel(uci_, static_cast<int>(index));
        const auto phy_info = runner_.output_of({"iw", "phy", phy, "info"});
        if (!phy_info) return;
        Radio& radio = info.radios[index];
        take_channels(*phy_info, configured, radio);
        radio.cur_txpower = kctrl_radio_txpower(runner_, phy).value_or(radio.cur_txpower);
    }
    if (info.radio_count == 0) info.radio_count = static_cast<int>(count);
}

}  // namespace kelvaro
