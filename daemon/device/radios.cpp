#include "device/radios.h"

#include "common/encoding.h"
#include "common/files.h"
#include "common/text.h"
#include "device/placeholders.h"

namespace kelvaro {
namespace {

const char* band_of(const std::vector<std::string>& frequencies) {
    if (frequencies.empty()) return kUnavailable;
    return starts_with(frequencies.front(), "2") ? "2 GHz" : "5 GHz";
}

}  // namespace

// From lines such as "* 2412 MHz [1] (20.0 dBm)". A disabled channel names no power.
std::vector<PhyChannel> usable_channels(std::string_view phy_info) {
    std::vector<PhyChannel> channels;
    for (const auto line : split_lines(phy_info)) {
        if (!contains(line, "dBm") || contains(line, "radar detection")) continue;
        const auto words = str_tokenize(line, " \t[](");
        if (words.size() < 5 || words[0] != "*" || words[2] != "MHz") continue;
        channels.push_back(
            {std::string(words[1]), std::string(words[3]), leading_int(words[4]), contains(line, "no IR")});
    }
    return channels;
}

std::vector<std::string> wifi_iface_list(Runner& runner) {
    const auto listing = runner.output_of({"iwinfo"});
    if (!listing) return {"wlan0"};

    std::vector<std::string> names;
    for (const auto line : split_lines(*listing)) {
        const auto name = line.substr(0, line.find_first_of(" \t"));
        if (!name.empty() && !contains(name, "-")) names.emplace_back(name);
    }
    return names;
}

std::string wifi_radio_channel(const Uci& uci, int radio) {
    constexpr std::size_t kLongestChannel = 15;
    const std::string channel = uci.uci_get(str_format("wireless.radio%d.channel", radio)).value_or("");
    return channel.empty() ? "0" : channel.substr(0, kLongestChannel);
}

std::vector<std::vector<PhyChannel>> radio_channels(Runner& runner, const std::string& sysfs) {
    std::vector<std::vector<PhyChannel>> radios;
    for (const auto& phy : list_directory(sysfs + "/class/ieee80211")) {
        if (!starts_with(phy, "phy")) continue;
        const auto info = runner.output_of({"iw", "phy", phy, "info"});
        if (!info) break;
        radios.push_back(usable_channels(*info));
    }
    return radios;
}

std::string get_wifi_channels_json(Runner& runner, const Uci& uci, const std::string& sysfs) {
    std::vector<std::string> radios;
    for (const auto& channels : radio_channels(runner, sysfs)) {
        // The page knows a radio by its position, so one without channels keeps its place.
        std::vector<std::string> frequencies;
        std::vector<std::string> numbers;
        for (const PhyChannel& channel : channels) {
            frequencies.push_back(channel.frequency);
            numbers.push_back(channel.number);
        }
        radios.push_back(json_object({
            {"band", json_string(band_of(frequencies))},
            {"mhz", json_strings(frequencies)},
            {"channels", json_strings(numbers)},
            {"selected", json_string(wifi_radio_channel(uci, static_cast<int>(radios.size())))},
        }));
    }
    return json_object({{"wifi_devices", json_array(radios)}});
}

}  // namespace kelvaro
