#include "controller/wifi_lists.h"

#include <algorithm>

#include "common/text.h"

namespace kelvaro {
namespace {

constexpr auto npos = std::string_view::npos;

char band_digit(const Radio& radio) {
    return radio.channels.empty() || leading_int(radio.channels.front()) < 30 ? '2' : '5';
}

std::string band_header(const Radio& radio) { return {'<', band_digit(radio), '>'}; }

// From the end of the marker that begins at `position` to the next marker.
std::string_view section_at(std::string_view text, std::size_t position) {
    if (position == npos) return {};
    const auto rest = text.substr(text.find('>', position) + 1);
    return rest.substr(0, rest.find('<'));
}

// The items that a comma ends.
std::vector<std::string_view> items_of(std::string_view section) {
    auto items = split(section, ',');
    items.pop_back();
    items.resize(std::min(items.size(), Radio::kSlots));
    return items;
}

std::string kctrl_wifi_power_list_reorder(std::string_view text) {
    std::string reordered;
    for (const char* marker : {"<5>", "<2>", "<TX5>", "<TX2>"}) {
        reordered.append(marker).append(section_at(text, text.find(marker)));
    }
    return reordered + "<TX0>0<0>";
}

void parse_max_powers(std::string_view text, Radios& radios) {
    auto position = std::min(text.find("<2>"), text.find("<5>"));
    for (Radio& radio : radios) {
        if (position == npos) return;
        radio.max_power.clear();
        for (const auto item : items_of(section_at(text, position))) radio.max_power.push_back(leading_int(item));
        position = text.find("<2>", position + 1);
    }
}

void parse_current_powers(std::string_view text, Radios& radios) {
    std::size_t from = 0;
    for (Radio& radio : radios) {
        const auto position = std::min(text.find("<TX2>", from), text.find("<TX5>", from));
        if (position == npos) return;
        radio.cur_txpower = leading_int(section_at(text, position));
        from = position + 1;
    }
}

}  // namespace

std::optional<std::string> kctrl_wifi_channel_list(const Radios& radios) {
    std::string list;
    for (const Radio& radio : radios) {
        if (!radio.channels.empty() && !radio.channels.front().empty()) list += band_header(radio);
        for (const auto& channel : radio.channels) {
            if (!channel.empty()) list += channel + ',';
        }
    }
    if (list.empty()) return std::nullopt;
    return list;
}

std::string kctrl_wifi_power_list(const Radios& radios) {
    std::string maximums;
    std::string current;
    for (const Radio& radio : radios) {
        const bool has_band = !radio.max_power.empty() && radio.max_power.front() > 0;
        if (has_band) maximums += band_header(radio);
        for (const int power : radio.max_power) {
            if (power > 0) maximums += std::to_string(power) + ',';
        }
        current += str_format("<TX%c>%d", has_band ? band_digit(radio) : '0', std::max(radio.cur_txpower, 0));
    }
    return maximums + current + "<0>";
}

void add_radio_lists(Fields& fields, const Radios& radios) {
    if (const auto channels = kctrl_wifi_channel_list(radios)) fields[Field::channels] = *channels;
    fields[Field::powers] = kctrl_wifi_power_list(radios);
}

void kctrl_wifi_channel_list_parse(std::string_view text, Radios& radios) {
    auto position = text.find('>');
    for (Radio& radio : radios) {
        radio.channels.clear();
        radio.max_power.clear();
        if (position == npos) continue;
        const auto section = section_at(text, position);
        for (const auto item : items_of(section.substr(0, section.find('>')))) {
            radio.channels.emplace_back(item.size() <= Radio::kLongestChannel ? item : "");
        }
        position = text.find('>', position + 1);
    }
}

void kctrl_wifi_power_list_parse(std::string_view text, Radios& radios) {
    const std::string ordered = contains(text, "<5>") ? kctrl_wifi_power_list_reorder(text) : std::string(text);
    parse_max_powers(ordered, radios);
    parse_current_powers(ordered, radios);
}

}  // namespace kelvaro
