#include <gmock/gmock.h>

#include "controller/wifi_info.h"
#include "controller/wifi_lists.h"
#include "support/fake_runner.h"
#include "support/temp_dir.h"

namespace kelvaro {
namespace {

TEST(WifiLists, PassThroughAMaster) {
    const struct {
        const char* channels;
        const char* powers;
        const char* channels_after;
        const char* powers_after;
    } cases[] = {
        {"<5>36,40*,44,48,<2>1,6*,11,", "<5>23,23,23,23,<2>20,20,20,<TX5>23<TX2>20<TX0>0<0>", nullptr, nullptr},
        {"<2>1,<2>6,<2>11*,", "<2>17,<2>18,<2>19,<TX2>7<TX2>8<TX2>9<0>", nullptr, nullptr},
        {"<5>36,", "<5>23,<TX5>21<TX0>0<TX0>0<0>", nullptr, nullptr},
        // The 5 GHz powers come first whatever the order of the radios.
        {"<2>1,<5>36,", "<2>20,<5>23,<TX2>19<TX5>22<TX0>0<0>", nullptr, "<2>23,<5>20,<TX2>22<TX5>19<TX0>0<0>"},
        {"junk<2>,6,toolong,11<2>1,<2>2,<2>3,", "<2>x,20,21", "6,<2>1,<2>2,", "20,<TX0>0<TX0>0<TX0>0<0>"},
        {"", "<<TX2<5", "(none)", "<TX0>0<TX0>0<TX0>0<0>"},
    };
    for (const auto& row : cases) {
        Radios radios;
        kctrl_wifi_channel_list_parse(row.channels, radios);
        kctrl_wifi_power_list_parse(row.powers, radios);
        EXPECT_EQ(kctrl_wifi_channel_list(radios).value_or("(none)"),
                  row.channels_after ? row.channels_after : row.channels);
        EXPECT_EQ(kctrl_wifi_power_list(radios), row.powers_after ? row.powers_after : row.powers);
    }
}

TEST(OwnWifiInfo, ReadsTheRadiosFromTheTools) {
    const TempDir phys;
    phys.write("phy0", "");
    phys.write("phy1", "");
    FakeRunner runner;
    runner.prints("wireless.default_radio0.ssid", "Cafe\n");
    runner.prints("wireless.guest0.disabled", "1\n");
    runner.prints("wireless.radio0.channel", "40\n");
    runner.prints("wireless.radio1.channel", "auto\n");
    runner.prints("iw phy phy0 info",
                  "\t\t\t* 5180 MHz [36] (23.0 dBm)\n\t\t\t* 5200 MHz [40] (22.0 dBm)\n"
                  "\t\t\t* 5260 MHz [52] (20.0 dBm) (no IR, radar detection)\n"
                  "\t\t\t* 5745 MHz [149] (13.0 dBm) (no IR)\n\t\t\t* 5865 MHz [173] (disabled)\n");
    runner.prints("iw phy phy1 info", "\t\t\t* short GI for 40 MHz\n\t\t\t* 2412 MHz [1] (20.0 dBm)\n");
    runner.prints("iwinfo phy0 info", "phy0  ESSID: \"Cafe\"\n          Tx-Power: 21 dBm  Link Quality: unknown/70\n");
    const Uci uci(runner);

    OwnWifiInfo wifi(runner, uci, phys.path());
    wifi.kctrl_wifi_info_refresh();
    EXPECT_EQ(wifi.radio_count(), 2);
    EXPECT_EQ(wifi.status(), (Fields{{Field::ssid, "Cafe"},
                                     {Field::guest_ssid, ""},
                                     {Field::guest_key, ""},
                                     {Field::radio_disabled, "0"},
                                     {Field::guest_disabled, "1"},
                                     {Field::channels, "<5>36,40*,<2>1,"},
                                     {Field::powers, "<5>23,22,13,<2>20,<TX5>21<TX2>0<TX0>0<0>"}}));
}

}  // namespace
}  // namespace kelvaro
