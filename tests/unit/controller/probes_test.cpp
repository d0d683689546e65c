#include "controller/probes.h"

#include <gmock/gmock.h>

#include "controller/discovery.h"
#include "controller/time_page.h"
#include "support/captured_log.h"
#include "support/fake_runner.h"

namespace kelvaro {
namespace {

using testing::ElementsAre;

TEST(Probes, NoInsideAddressIsTheWanAddress) {
    std::vector<InterfaceAddress> addresses{{{127, 0, 0, 1}, 8},
                                            {{10, 200, 0, 1}, 18},
                                            {{10, 200, 1, 1}, 32},
                                            {{192, 168, 55, 1}, 24},
                                            {{192, 168, 57, 1}, 24}};
    EXPECT_FALSE(wan_address_among(addresses));
    addresses.push_back({{10, 200, 0, 10}, 25});
    EXPECT_EQ(wan_address_among(addresses)->ip, Ipv4(10, 200, 0, 10));
}

TEST(Probes, LanDnsLosesItsOptionNumber) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "10.200.0.1"}, {"6,", "Unavailable"}, {"6,192.0.2.1,192.0.2.2", "192.0.2.1,192.0.2.2"}, {"42,a", "42,a"}};
    for (const auto& [stored, reported] : cases) {
        FakeRunner runner;
        runner.prints("dhcp.lan.dhcp_option", stored);
        EXPECT_EQ(kctrl_lan_dns(Uci(runner)), reported);
    }
}

TEST(Discovery, SweepsOurOwnSubnetAndAlwaysFindsUs) {
    const InterfaceAddress wan{{10, 0, 0, 200}, 25};
    FakeRunner runner;
    runner.prints("fping",
                  "10.0.0.250 is alive\n10.0.0.131 is unreachable\nUnavailable is alive\n10.0.0.129 is alive\n", 1);
    EXPECT_THAT(kctrl_discover_sweep(runner, wan), ElementsAre(Ipv4(10, 0, 0, 129), wan.ip, Ipv4(10, 0, 0, 250)));
    EXPECT_THAT(runner.take_commands(), ElementsAre("fping -g -4 10.0.0.128/25"));

    runner.cannot_start("fping");
    EXPECT_THAT(kctrl_discover_sweep(runner, wan), ElementsAre(wan.ip));
}

TEST(Discovery, TakesCompleteArpEntriesOfTheSubnetInNumericOrder) {
    const Mac mac = *Mac::parse("02:00:00:00:00:01");
    const std::vector<ArpEntry> neighbours{
        {{10, 0, 0, 10}, mac}, {{10, 0, 0, 9}, mac}, {{10, 0, 0, 8}, Mac()}, {{10, 0, 1, 7}, mac}};
    EXPECT_THAT(kctrl_discover_arp(neighbours, {{10, 0, 0, 2}, 24}),
                ElementsAre(Ipv4(10, 0, 0, 9), Ipv4(10, 0, 0, 10)));
}

TEST(TimePage, SaysWhyTheClockWasNotSet) {
    const struct {
        const char* page;
        const char* date_says;
        bool set;
        const char* last_record;
    } cases[] = {
        {"2026-03-05 14:07:09\n", "Thu Mar  5\n", true, "<6> Kcontroller.Info: 0: UTC TIME: Thu Mar  5"},
        {"<html>\n", "date: invalid date\n", false, "<3> Kcontroller.Info: 0: Set Date Fail: date: invalid date"},
        {"x\n", "", false, "<3> Kcontroller.Info: 0: Can't read UTC TIME buffer 3"},
        {"x\n", "\n", false, "<3> Kcontroller.Info: 0: Can't read UTC TIME buffer 2"},
        {"", "unused\n", false, "<3> Kcontroller.Info: 0: Can't read UTC TIME str"},
    };
    for (const auto& row : cases) {
        FakeRunner runner;
        runner.prints(":8888/ap/utctime", row.page);
        runner.prints("date --set=" + first_line(row.page), row.date_says);
        EXPECT_EQ(set_clock_from_time_page(runner), row.set);
        EXPECT_EQ(take_log().back(), row.last_record);
    }
}

}  // namespace
}  // namespace kelvaro
