#include "device/wifi.h"

#include <sys/stat.h>

#include "device/radios.h"
#include "device_fixture.h"

namespace kelvaro {
namespace {

using namespace std::chrono_literals;

class WifiTest : public DeviceFixture {
protected:
    StatusTexts status{runner, uci};
    Wifi wifi{runner, uci, clock, status};
};

TEST_F(WifiTest, RestartsTheRadiosOnlyForAChange) {
    stored("wireless.default_radio0.ssid", "Cafe");
    stored("wireless.guest0.encryption", "none");
    EXPECT_FALSE(wifi.apply({{WifiOption::ssid, 0, "Cafe"}, {WifiOption::guest_open, 0, ""}}).reloaded);
    EXPECT_EQ(take_changes(), "");
    EXPECT_EQ(clock.elapsed(), 0s);
    EXPECT_EQ(status.status_texts().guest_key, "!empty!!");

    EXPECT_TRUE(wifi.apply({{WifiOption::guest_key, 0, "secret"}, {WifiOption::guest_open, 1, ""}}).reloaded);
    EXPECT_EQ(take_changes(),
              "uci set wireless.guest0.key=secret\nuci set wireless.guest0.encryption=psk2\n"
              "uci set wireless.guest1.encryption=none\nuci delete wireless.guest1.key\n"
              "uci commit wireless\nwifi\n");
    EXPECT_EQ(clock.elapsed(), 15s);
    EXPECT_EQ(status.status_texts().guest_key, "secret");
}

TEST_F(WifiTest, ARadioThatIsNotThereHoldsUpNoOther) {
    runner.fails("set wireless.radio2");
    const auto outcome = wifi.apply({{WifiOption::channel, 2, "36"}, {WifiOption::txpower, 0, "17"}});
    EXPECT_FALSE(outcome.ok);
    EXPECT_THAT(take_changes(), testing::EndsWith("radio0.txpower=17\nuci commit wireless\nwifi\n"));
}

TEST_F(WifiTest, ListsEachRadiosFirstInterface) {
    runner.prints("iwinfo",
                  "wlan0     ESSID: \"Guest WiFi\"\n          Mode: Master\n\n"
                  "wlan0-1   ESSID: \"Staff\"\n\nwlan1     ESSID: \"a-b\"\n");
    EXPECT_THAT(wifi_iface_list(runner), testing::ElementsAre("wlan0", "wlan1"));
    runner.cannot_start("iwinfo");
    EXPECT_THAT(wifi_iface_list(runner), testing::ElementsAre("wlan0"));
}

TEST_F(WifiTest, OffersTheChannelsThatNeedNoRadarCheck) {
    for (const char* path : {"", "/ieee80211", "/ieee80211/phy2", "/ieee80211/phy0", "/ieee80211/phy1"}) {
        ASSERT_EQ(::mkdir((dir / "class" + path).c_str(), 0700), 0);
    }
    runner.prints("phy0",
                  "\t\t\t* 5180 MHz [36] (23.0 dBm)\n\t\t\t* 5260 MHz [52] (20.0 dBm) (radar detection)\n"
                  "\t\t\t* 5845 MHz [169] (disabled)\n\t\t\t* short GI (80 MHz)\n");
    runner.prints("phy2", "\t\t\t* 2412 MHz [1] (20.0 dBm)\n\t\t\t* 2462 MHz [11] (20.0 dBm) (no IR)\n");
    stored("wireless.radio2.channel", "11");
    EXPECT_EQ(get_wifi_channels_json(runner, uci, dir.path()),
              R"({"wifi_devices":[{"band":"5 GHz","mhz":["5180"],"channels":["36"],"selected":"0"},)"
              R"({"band":"Unavailable","mhz":[],"channels":[],"selected":"0"},)"
              R"({"band":"2 GHz","mhz":["2412","2462"],"channels":["1","11"],"selected":"11"}]})");
}

}  // namespace
}  // namespace kelvaro
