#include <gmock/gmock.h>

#include "common/settings.h"
#include "common/text.h"
#include "controller/garden_list.h"
#include "controller/push_fields.h"
#include "support/captured_log.h"

namespace kelvaro {
namespace {

using testing::ElementsAre;

TEST(Push, SkipsAndLogsWhatCannotBeStoredAsItStands) {
    const Fields sound{{Field::ssid, std::string(51, 's')}, {Field::custom_whitelist, "a\nb\n"}};
    Fields push{{Field::guest_ssid, std::string(52, 's')},
                {Field::auto_update, "1\nrad_secret = x"},
                {Field::dns_web_filter_ip, "filter.example"},
                {Field::reboot, "*<>*"}};
    push.insert(sound.begin(), sound.end());
    take_log();
    EXPECT_EQ(usable_push_fields(push), sound);
    EXPECT_EQ(take_log().size(), 3U);
    EXPECT_TRUE(usable_push_fields({{Field::guest_key, "two\nlines"}}).empty());
}

TEST(Push, WifiSettingsGoItemByItemOverTheRadios) {
    using Row = std::tuple<WifiOption, int, std::string>;
    std::vector<Row> rows;
    for (const auto& setting :
         pushed_wifi_settings({{Field::channels, "36,,6,11"}, {Field::guest_key, "0"}, {Field::ssid, "Cafe"}}, 2)) {
        rows.emplace_back(setting.option, setting.radio, setting.value);
    }
    EXPECT_THAT(rows, ElementsAre(Row{WifiOption::ssid, 0, "Cafe"}, Row{WifiOption::ssid, 1, "Cafe"},
                                  Row{WifiOption::guest_open, 0, "0"}, Row{WifiOption::guest_open, 1, "0"},
                                  Row{WifiOption::channel, 0, "36"}, Row{WifiOption::channel, 1, "6"},
                                  Row{WifiOption::channel, 2, "11"}));
}

TEST(GardenList, APushBuildsOnlyTheGroupsThatItSwitchesOn) {
    const std::string maker = std::string("#KELVARO\n") + settings::kGardenKelvaro;
    EXPECT_EQ(pushed_groups({{Field::ssid, "1"}}), std::nullopt);
    EXPECT_EQ(pushed_groups({{Field::facebook, "0"}}), maker);
    EXPECT_EQ(pushed_groups({{Field::twitter, "yes"}, {Field::paypal, "1"}, {Field::google, "0"}}),
              str_format("#PAYPAL\n%s\n#TWITTER\n%s\n", settings::kGardenPaypal, settings::kGardenTwitter) + maker);
}

TEST(GardenList, WritersKeepTheOtherPartHoweverLong) {
    std::string lines = std::string(300, 'x') + "\n\n";
    for (int i = 0; i < 400; ++i) lines += str_format("host%d.example\n", i);
    EXPECT_EQ(kctrl_whitelist_write_groups("old\n#########\n" + lines, "new\n"), "new\n#########\n" + lines);
    EXPECT_EQ(kctrl_whitelist_write_custom(lines + "#########\nold\n", "new"), lines + "#########\nnew");
    EXPECT_EQ(kctrl_whitelist_write_groups("no separator", "new\n"), "new\n#########\n");
    EXPECT_EQ(kctrl_whitelist_write_custom("no separator", ""), "no separator\n#########\n");
}

TEST(GardenList, StatusTellsGroupsFromCustomEntries) {
    const Fields status = garden_status("#GOOGLE\ngoogle.com\n#PAYPALS\n#########\na.example\n\n#TWITTER");
    EXPECT_EQ(status.at(Field::google), "1");
    EXPECT_EQ(status.at(Field::paypal), "0");
    EXPECT_EQ(status.at(Field::twitter), "0");
    EXPECT_EQ(status.at(Field::custom_whitelist), "a.example\n#TWITTER\n");
}

}  // namespace
}  // namespace kelvaro
