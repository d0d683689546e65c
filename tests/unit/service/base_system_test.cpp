#include "service/base_system.h"

#include <gmock/gmock.h>

#include "support/captured_log.h"
#include "support/fake_runner.h"

namespace kelvaro {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;

class BaseSystemTest : public testing::Test {
protected:
    void stored(const std::string& key, const std::string& value) { runner_.prints("uci -q get " + key, value + '\n'); }

    std::vector<std::string> changes() {
        auto commands = runner_.take_commands();
        const auto reads = [](const std::string& command) { return starts_with(command, "uci -q get"); };
        commands.erase(std::remove_if(commands.begin(), commands.end(), reads), commands.end());
        return commands;
    }

    FakeRunner runner_;
    Uci uci_{runner_};
    Profile profile_;
};

// Every slot may hold a lease, and the network's own init script restarts it: `service` is no program.
TEST_F(BaseSystemTest, LanSizingChangesWhatDiffers) {
    const std::vector<std::string> restart = {"uci commit", "/etc/init.d/network restart",
                                              "/etc/init.d/dnsmasq restart"};
    const std::vector<std::string> to_medium = {"uci set dhcp.lan.limit=1022",
                                                "uci set dhcp.lan.start=3232246785",
                                                "uci set dhcp.@dnsmasq[0].dhcpleasemax=1784",
                                                "uci set network.lan.netmask=255.255.252.0",
                                                "uci commit dhcp",
                                                "/etc/init.d/odhcpd restart",
                                                restart[0],
                                                restart[1],
                                                restart[2]};
    const struct {
        double memory;
        const char* limit;
        const char* lease_max;
        bool restarts;
        std::vector<std::string> commands;
    } cases[] = {
        {49.9, "150", "1016", true, {"uci set network.lan.netmask=255.255.255.0", restart[0], restart[1], restart[2]}},
        {50.0, "16382", "17144", true, to_medium},
        {100.0, "16382", "17144", true, to_medium},
        {100.1,
         "1022",
         "1784",
         true,
         {"uci set dhcp.lan.limit=16382", "uci set dhcp.lan.start=180879361",
          "uci set dhcp.@dnsmasq[0].dhcpleasemax=17144", "uci commit dhcp", "/etc/init.d/odhcpd restart",
          "/etc/init.d/dnsmasq restart"}},
        {128.0, "16382", "17144", false, {}},
        {128.0,
         "16382",
         "1000",
         false,
         {"uci set dhcp.@dnsmasq[0].dhcpleasemax=17144", "uci commit dhcp", "/etc/init.d/dnsmasq restart"}},
    };
    for (const auto& [memory, limit, lease_max, restarts, commands] : cases) {
        stored("dhcp.lan.limit", limit);
        stored("dhcp.@dnsmasq[0].dhcpleasemax", lease_max);
        profile_.total_memory_mb = memory;
        EXPECT_EQ(size_lan(runner_, uci_, profile_), restarts) << memory;
        EXPECT_THAT(changes(), ElementsAreArray(commands)) << memory;
    }
}

TEST_F(BaseSystemTest, ARestartThatFailsIsLogged) {
    take_log();
    runner_.fails("/etc/init.d/network");
    profile_.total_memory_mb = 64;
    EXPECT_TRUE(size_lan(runner_, uci_, profile_));
    EXPECT_THAT(take_log(), testing::Contains(testing::HasSubstr("/etc/init.d/network restart failed")));
}

TEST_F(BaseSystemTest, SettingsThatCannotBeWrittenCauseNoEndlessRestart) {
    runner_.fails("uci set");
    EXPECT_FALSE(size_lan(runner_, uci_, profile_));
}

TEST_F(BaseSystemTest, PortLayouts) {
    const struct {
        const char *wan, *original, *lan;
        bool in_lan, known;
        const char* remembered;
    } cases[] = {
        {"", "", "eth0", true, true, "eth0"},  {"", "eth1", "eth0", true, true, "eth1"},
        {"eth0", "", "", false, true, ""},     {"eth0", "", "eth0", true, true, ""},
        {"eth0", "", "eth1", true, false, ""},
    };
    for (const auto& layout : cases) {
        SCOPED_TRACE(&layout - cases);
        stored("network.wan.ifname", layout.wan);
        stored("network.lan._orig_ifname", layout.original);
        stored("network.lan.device", layout.lan);
        Profile profile;
        EXPECT_EQ(find_port_layout(uci_, profile), layout.in_lan);
        EXPECT_EQ(profile.port_mode_known, layout.known);
        EXPECT_EQ(profile.lan_orig_port, layout.remembered);
    }
    EXPECT_THAT(changes(), ElementsAre("uci set network.lan._orig_ifname=eth0"));
}

TEST_F(BaseSystemTest, OnlyTheOneModelGetsARandomMacAndOnlyOnce) {
    profile_.gateway_mac = "A0-B1-C2-00-00-00";
    ensure_unique_lan_mac(runner_, uci_, profile_);
    EXPECT_THAT(changes(), ElementsAre());

    profile_.board_model = "TP-LINK TL-WR940N v6";
    ensure_unique_lan_mac(runner_, uci_, profile_);
    EXPECT_THAT(profile_.gateway_mac, testing::MatchesRegex("A0-B1-C2(-[0-9A-F]{2}){3}"));
    const std::string colons = str_tolower(str_replace(profile_.gateway_mac, "-", ":"));
    EXPECT_THAT(changes(), ElementsAre("uci set network.lan.macaddr=" + colons, "uci commit network",
                                       "/etc/init.d/network reload"));

    stored("network.lan.macaddr", colons);
    ensure_unique_lan_mac(runner_, uci_, profile_);
    EXPECT_THAT(changes(), ElementsAre());
}

}  // namespace
}  // namespace kelvaro
