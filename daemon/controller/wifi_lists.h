// The two texts in which an access point's radios travel:
//   channels  <5>36,40*,44,48,<2>1,6*,11,
//   powers    <5>23,23,23,23,<2>20,20,20,<TX5>23<TX2>20<TX0>0<0>
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "controller/message.h"

namespace kelvaro {

struct Radio {
    static constexpr std::size_t kSlots = 50;
    static constexpr std::size_t kLongestChannel = 5;

    std::vector<std::string> channels;  // the configured one ends in "*"
    std::vector<int> max_power;         // dBm, 0 for none
    int cur_txpower = 0;
};

using Radios = std::array<Radio, 3>;

// None when no radio has a channel.
std::optional<std::string> kctrl_wifi_channel_list(const Radios& radios);
std::string kctrl_wifi_power_list(const Radios& radios);

// Puts in the two lists, or the powers alone.
void add_radio_lists(Fields& fields, const Radios& radios);

// Also clears the maximum powers, so it goes before the power list.
void kctrl_wifi_channel_list_parse(std::string_view text, Radios& radios);

// The 5 GHz powers go to the first radio, whatever the sender's order.
void kctrl_wifi_power_list_parse(std::string_view text, Radios& radios);

}  // namespace kelvaro
