#include "controller/garden_list.h"

#include <algorithm>
#include <vector>

#include "common/settings.h"
#include "common/text.h"

namespace kelvaro {
namespace {

constexpr std::string_view kSeparator = "#########";

struct Group {
    Field field;
    std::string_view tag;
    std::string_view patterns;
};

constexpr Group kGroups[] = {
    {Field::facebook, "#FACEBOOK", settings::kGardenFacebook},
    {Field::google, "#GOOGLE", settings::kGardenGoogle},
    {Field::instagram, "#INSTAGRAM", settings::kGardenInstagram},
    {Field::linkedin, "#LINKEDIN", settings::kGardenLinkedin},
    {Field::paypal, "#PAYPAL", settings::kGardenPaypal},
    {Field::twitter, "#TWITTER", settings::kGardenTwitter},
    {Field::vkontakte, "#VKONTAKTE", settings::kGardenVkontakte},
    {Field::youtube, "#YOUTUBE", settings::kGardenYoutube},
};

using Lines = std::vector<std::string_view>;

struct Parts {
    Lines groups;
    Lines custom;
};

Parts parts_of(std::string_view list) {
    const Lines lines = split_lines(list);
    const auto separator = std::find(lines.begin(), lines.end(), kSeparator);
    return {Lines(lines.begin(), separator), Lines(separator == lines.end() ? separator : separator + 1, lines.end())};
}

std::string text_of(const Lines& lines) { return lines.empty() ? "" : join(lines, "\n") + '\n'; }

std::string list_of(std::string_view groups, std::string_view custom) {
    return std::string(groups).append(kSeparator).append("\n").append(custom);
}

bool kctrl_whitelist_group_on(const Parts& parts, std::string_view tag) {
    return std::find(parts.groups.begin(), parts.groups.end(), tag) != parts.groups.end();
}

std::string kctrl_whitelist_custom(const Parts& parts) {
    Lines entries = parts.custom;
    entries.erase(std::remove(entries.begin(), entries.end(), ""), entries.end());
    return text_of(entries);
}

}  // namespace

Fields garden_status(std::string_view list) {
    const Parts parts = parts_of(list);
    Fields status{{Field::custom_whitelist, kctrl_whitelist_custom(parts)}};
    for (const Group& group : kGroups) status[group.field] = flag_text(kctrl_whitelist_group_on(parts, group.tag));
    return status;
}

std::optional<std::string> pushed_groups(const Fields& push) {
    bool groups_given = false;
    std::string text;
    for (const Group& group : kGroups) {
        const auto flag = push.find(group.field);
        if (flag == push.end()) continue;
        groups_given = true;
        if (flag->second != "0") text.append(group.tag).append("\n").append(group.patterns).append("\n");
    }
    if (!groups_given) return std::nullopt;
    return text + "#KELVARO\n" + settings::kGardenKelvaro;
}

std::string kctrl_whitelist_write_groups(std::string_view list, std::string_view groups) {
    return list_of(groups, text_of(parts_of(list).custom));
}

std::string kctrl_whitelist_write_custom(std::string_view list, std::string_view custom) {
    return list_of(text_of(parts_of(list).groups), custom);
}

}  // namespace kelvaro
