#include "common/settings.h"
#include "device/adjustments.h"
#include "device/board.h"
#include "device/dns_server.h"
#include "device/status_texts.h"
#include "device_fixture.h"

namespace kelvaro {
namespace {

using namespace std::chrono_literals;
using testing::ContainsRegex;
using testing::EndsWith;
using testing::HasSubstr;
using testing::Not;

using SystemTest = DeviceFixture;

TEST_F(SystemTest, ReadsTheBoard) {
    EXPECT_EQ(read_board_model(dir.write("cpuinfo", "machine\t\t: First\ncpu model\t: MIPS\nmachine : A: v3\n")),
              "A: v3");
    EXPECT_EQ(read_board_model(dir / "missing"), settings::kDefaultModel);

    EXPECT_EQ(lan_bridge_name(runner), "br-lan");
    runner.prints("brctl", "bridge name\tbridge id\nbr-x\t\t7fff.0\tno\teth0\n\t\t\twlan0\nbr-y\t\t7fff.1\n");
    EXPECT_EQ(lan_bridge_name(runner), "br-x");

    EXPECT_EQ(uptime_seconds(dir.write("uptime", "90061.97 3.00\n")), 90061);
    EXPECT_EQ(uptime_seconds(dir / "missing"), std::nullopt);
    EXPECT_EQ(get_uptime_text(86399), "23h 59m 59s\n");
    EXPECT_EQ(get_uptime_text(90061), "1d 01h 01m 01s\n");
}

TEST_F(SystemTest, GivesADnsServerWithoutALocalNameTheBuiltInOne) {
    DnsServer dns_server(runner, uci, clock, dir / "conf");
    runner.on("uci set", [&](const Command& command) {
        stored("dhcp.@dnsmasq[0].server", std::string(split(command.argv.back(), '=').back()));
        return CommandResult{};
    });
    dns_server.load_ap_domain();
    EXPECT_EQ(dns_server.ap_domain(), settings::kLocalPortalHost);
    EXPECT_THAT(take_changes(), EndsWith("/10.200.0.1\nuci commit dhcp\n/etc/init.d/dnsmasq restart\n"));

    dns_server.load_ap_domain();
    EXPECT_EQ(take_changes(), "");
    EXPECT_EQ(clock.elapsed(), 15s);
}

TEST_F(SystemTest, KeepsOneFilterLine) {
    DnsServer dns_server(runner, uci, clock, dir.write("conf", "domain-needed\n"));
    EXPECT_TRUE(dns_server.set_filter_line(false, "192.0.2.9"));
    EXPECT_EQ(dir.read("conf"), str_format("domain-needed\nstrict-order\n#server=%s\n", settings::kRadiusAddressA));
    EXPECT_TRUE(dns_server.set_filter_line(true, "192.0.2.9"));
    EXPECT_EQ(dir.read("conf"), "domain-needed\nstrict-order\nserver=192.0.2.9\n");
}

// Lines of the administrator's own that merely hold "server=" or "address=" are other options, or remarks.
TEST_F(SystemTest, RewritesOnlyTheFilterAndPortalLines) {
    const std::string others =
        "listen-address=10.200.0.1,127.0.0.1\nrev-server=10.0.0.0/8,10.0.0.2\n"
        "# Keep server= and address= below.\n";
    DnsServer dns_server(runner, uci, clock,
                         dir.write("conf", others + "  address=/old.example/10.200.0.1\n#server=192.0.2.8\n"));
    EXPECT_TRUE(dns_server.set_filter_line(true, "192.0.2.9"));
    EXPECT_TRUE(dns_server.set_ap_domain("wifi.venue.example"));
    EXPECT_EQ(dir.read("conf"), others + "address=/wifi.venue.example/10.200.0.1\nserver=192.0.2.9\n");
    EXPECT_TRUE(dns_server.set_filter_line(false, "192.0.2.9"));
    EXPECT_EQ(dir.read("conf"),
              others + str_format("address=/wifi.venue.example/10.200.0.1\n#server=%s\n", settings::kRadiusAddressA));
}

TEST_F(SystemTest, SaysWhichStatusTextsItCouldNotGet) {
    StatusTexts texts(runner, uci);
    stored("wireless.guest0.ssid", "Staff");
    texts.refresh_status_info();
    const Status status = texts.status_texts();
    EXPECT_THAT((std::vector{status.public_address, status.lan_dns, status.ssid, status.guest_ssid, status.guest_key}),
                testing::ElementsAre("Unavailable", "10.200.0.1", "Unavailable", "Staff", "!empty!!"));
}

TEST_F(SystemTest, KeepsTheStatusWindowOpenFor59Passes) {
    StatusTexts texts(runner, uci);
    EXPECT_FALSE(texts.advance_admin_status_window());
    texts.open_admin_status_window();
    int open_passes = 0;
    for (int pass = 0; pass < 200; ++pass) open_passes += texts.advance_admin_status_window();
    EXPECT_EQ(open_passes, 59);
}

TEST_F(SystemTest, AdjustsTheBaseSystemOnlyOnce) {
    const auto adjust = [this] {
        radio0_htmode_fix(uci);
        wifi_fast_roaming_setup(uci, 2);
        firewall_default_rules_ensure(uci);
        return take_changes();
    };
    stored("wireless.radio0.htmode", "VHT80");
    stored("wireless.default_radio0.mobility_domain", "d0ba");
    const std::string changes = adjust();
    EXPECT_THAT(changes, HasSubstr("htmode=HT40+\nuci commit wireless\nwifi\n"));
    EXPECT_THAT(changes, Not(HasSubstr("default_radio0")));
    EXPECT_THAT(changes, ContainsRegex("default_radio1.nasid=1[0-9]{11}\n"));
    EXPECT_THAT(changes, HasSubstr("ieee80211v=1\nuci commit wireless\nwifi\nuci add firewall rule\n"));
    EXPECT_THAT(changes, EndsWith("name=BlockAll\nuci set firewall.@rule[-1].target=DROP\nuci commit firewall\n"));

    stored("wireless.radio0.htmode", "HT20");
    stored("wireless.default_radio1.mobility_domain", "d0ba");
    stored("firewall.@rule[-1].name", "BlockAll");
    EXPECT_EQ(adjust(), "");
}

TEST_F(SystemTest, OverwritesNoFirewallRuleWhenItCannotAddOne) {
    runner.fails("uci add");
    firewall_default_rules_ensure(uci);
    EXPECT_EQ(take_changes(), "uci add firewall rule\n");
}

}  // namespace
}  // namespace kelvaro
