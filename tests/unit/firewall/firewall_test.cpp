#include "firewall/firewall.h"

#include <gmock/gmock.h>

#include "firewall/start_up.h"
#include "support/captured_log.h"
#include "support/fake_runner.h"
#include "support/temp_dir.h"

namespace kelvaro {
namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::EndsWith;
using testing::HasSubstr;
using testing::IsEmpty;

constexpr Mac kPhone({0x02, 0xaa, 0xbb, 0xcc, 0x00, 0x01});

class FirewallTest : public testing::Test {
protected:
    Client guest(Ipv4 ip, const char* down = "2048kbit", const char* up = "1024kbit") const {
        Client client{plan.find(ip).value()};
        client.mac = kPhone;
        client.down_speed = Rate(down);
        client.up_speed = Rate(up);
        return client;
    }

    std::vector<std::string> commands_with(std::string_view part) {
        std::vector<std::string> found;
        for (const auto& command : runner.take_commands()) {
            if (contains(command, part)) found.push_back(command);
        }
        return found;
    }

    TempDir directory;
    FakeRunner runner;
    Profile profile{"br-lan", {"wlan0", "wlan1"}};
    SlotPlan plan{128};
    Whitelists lists{directory / "garden", directory / "devices"};
    Firewall firewall{runner, profile, plan, lists, directory.path()};
    CaptiveSettings settings{{"192.0.2.1"}, {Ipv4(192, 0, 2, 1), Ipv4(192, 0, 2, 2)}, {kGatewayAddress}};
};

TEST_F(FirewallTest, OpensAndClosesAGuestWithNineCommandsOfItsOwn) {
    firewall.fw_allow_client(guest({10, 200, 0, 9}));
    runner.take_commands();

    firewall.fw_allow_client(guest({10, 200, 0, 5}));
    EXPECT_THAT(
        runner.take_commands(),
        ElementsAre("iptables -w -t mangle -I PREROUTING -s 10.200.0.5 -m mac --mac-source 02:aa:bb:cc:00:01 "
                    "-j MARK --set-mark 0x426c",
                    "iptables -w -t mangle -I POSTROUTING -d 10.200.0.5 -j MARK --set-mark 0xe",
                    "iptables -w -t nat -I PRE_HSDEV -s 10.200.0.5 -m mac --mac-source 02:aa:bb:cc:00:01 -j ACCEPT",
                    "iptables -w -t nat -I POST_HSDEV -d 10.200.0.5 -j ACCEPT",
                    "iptables -w -I FORW_HSDEV -s 10.200.0.5 -m mac --mac-source 02:aa:bb:cc:00:01 -j ACCEPT",
                    "iptables -w -I FORW_HSDEV -d 10.200.0.5 -j ACCEPT",
                    "tc class add dev br-lan parent 1:0 classid 1:0xe htb rate 2048kbit ceil 2048kbit",
                    "tc filter add dev br-lan parent 1:0 protocol ip prio 1 handle 800::2 u32 "
                    "match ip dst 10.200.0.5 flowid 1:0xe",
                    "tc filter add dev br-lan parent ffff:0 protocol ip prio 50 handle 800::2 u32 "
                    "match ip src 10.200.0.5 police rate 1024kbit burst 192kbit drop flowid ffff:0x426c"));

    firewall.fw_deny_client(guest({10, 200, 0, 5}));
    const auto closing = runner.take_commands();
    EXPECT_EQ(closing.size(), 9U);
    EXPECT_THAT(closing, Contains("tc filter del dev br-lan parent 1:0 protocol ip prio 1 handle 800::2 u32"));
    EXPECT_THAT(closing, Contains("tc class del dev br-lan parent 1:0 classid 1:0xe htb rate 2048kbit ceil 2048kbit"));

    firewall.fw_deny_client(guest({10, 200, 0, 5}));
    EXPECT_THAT(runner.take_commands(), IsEmpty());
}

TEST_F(FirewallTest, SizesTheBurstFromTheRateAndItsUnit) {
    const std::pair<const char*, const char*> bursts[] = {
        {"7kbit", "96kbit"}, {"512kbit", "96kbit"}, {"1mbit", "187kbit"}, {"10mbit", "1875kbit"}};
    for (const auto& [rate, burst] : bursts) {
        firewall.fw_allow_client(guest({10, 200, 0, 5}, "", rate));
        EXPECT_THAT(commands_with("police"), ElementsAre(HasSubstr(std::string("burst ") + burst)));
    }
}

TEST_F(FirewallTest, DeletesAClassWithTheRateItHasNow) {
    firewall.fw_allow_client(guest({192, 168, 55, 20}));
    firewall.reshape(guest({192, 168, 55, 20}), Rate("512kbit"), Rate("1024kbit"));
    const auto before = HasSubstr("rate 2048kbit ceil 2048kbit");
    EXPECT_THAT(commands_with("class del"), ElementsAre(before, before));
    firewall.fw_deny_client(guest({192, 168, 55, 20}));
    EXPECT_THAT(commands_with("class del"),
                ElementsAre("tc class del dev wlan0-1 parent 1:0 classid 1:0x401a htb rate 512kbit ceil 512kbit",
                            "tc class del dev wlan1-1 parent 1:0 classid 1:0x401a htb rate 512kbit ceil 512kbit"));
}

TEST_F(FirewallTest, ShapesStaffOnEveryRadio) {
    firewall.fw_allow_client(guest({192, 168, 55, 20}));
    EXPECT_THAT(commands_with("class add"), ElementsAre(HasSubstr("dev wlan0-1 "), HasSubstr("dev wlan1-1 ")));
}

TEST_F(FirewallTest, LogsARateThatCannotBeAppliedButNotTheLackOfOne) {
    take_log();
    runner.fails("police");
    firewall.fw_allow_client(guest({10, 200, 0, 5}, "", ""));
    firewall.fw_allow_client(guest({10, 200, 0, 6}, "0kbit", "1mbit"));
    EXPECT_THAT(take_log(), ElementsAre(HasSubstr("download rate '0kbit'"), HasSubstr("upload rate '1mbit'")));
}

// A rule by address alone, or by another station, lets somebody else pass as the guest.
TEST_F(FirewallTest, AdoptsRightRulesAndTouchesNoStrangers) {
    runner.prints("-t mangle -S PREROUTING",
                  "-P PREROUTING ACCEPT\n"
                  "-A PREROUTING -s 10.200.0.5/32 -m mac --mac-source 02:AA:BB:CC:00:01 -j MARK --set-xmark "
                  "0x426c/0xffffffff\n"
                  "-A PREROUTING -s 10.200.0.5/32 -j MARK --set-xmark 0x426c/0xffffffff\n"
                  "-A PREROUTING -s 10.200.0.5/32 -m mac --mac-source 02:aa:bb:cc:00:02 -j MARK --set-xmark "
                  "0x426c/0xffffffff\n"
                  "-A PREROUTING -s 10.200.0.6/32 -m mac --mac-source 02:aa:bb:cc:00:01 -j MARK --set-xmark "
                  "0x426d/0xffffffff\n"
                  "-A PREROUTING -s 10.200.0.7/32 -j MARK --set-xmark 0x1/0xffffffff\n");
    firewall.adopt({guest({10, 200, 0, 5}), guest({10, 200, 0, 8})}, {});
    const auto by_phone = HasSubstr(" -m mac --mac-source 02:aa:bb:cc:00:01 ");
    EXPECT_THAT(commands_with(" PREROUTING"),
                ElementsAre(HasSubstr("-S"), testing::AllOf(HasSubstr("-I PREROUTING -s 10.200.0.8 "), by_phone),
                            EndsWith("-D PREROUTING -s 10.200.0.5 -j MARK --set-mark 0x426c"),
                            HasSubstr("-D PREROUTING -s 10.200.0.5 -m mac --mac-source 02:aa:bb:cc:00:02 "),
                            testing::AllOf(HasSubstr("-D PREROUTING -s 10.200.0.6 "), by_phone), HasSubstr("-Z")));
}

// Placed before the rules that let the guest pass, they stop both directions once what is left has gone, and a packet
// more, which the kernel drops whole. The object is there before the rules that name it, and goes after them: the
// kernel keeps an object that a rule names.
TEST_F(FirewallTest, StopsAQuotaInTheKernelAfterWhatIsLeft) {
    Client metered = guest({10, 200, 0, 5});
    metered.quota = 5'000'000;
    metered.down_total = 1'200'000;
    metered.up_total = 300'000;
    firewall.fw_allow_client(metered);
    const auto login = runner.take_commands();
    EXPECT_THAT(
        std::vector(login.end() - 6, login.end() - 3),
        ElementsAre("nfacct add kelvaro_10.200.0.5 byte 3565536",
                    "iptables -w -I FORW_HSDEV -s 10.200.0.5 -m nfacct --nfacct-name kelvaro_10.200.0.5 -j DROP",
                    "iptables -w -I FORW_HSDEV -d 10.200.0.5 -m nfacct --nfacct-name kelvaro_10.200.0.5 "
                    "-j DROP"));
    EXPECT_THAT(std::vector(login.begin(), login.end() - 6),
                Contains(EndsWith("-I FORW_HSDEV -d 10.200.0.5 -j ACCEPT")));

    firewall.fw_deny_client(metered);
    EXPECT_THAT(
        commands_with("nfacct"),
        ElementsAre("iptables -w -D FORW_HSDEV -s 10.200.0.5 -m nfacct --nfacct-name kelvaro_10.200.0.5 -j DROP",
                    "iptables -w -D FORW_HSDEV -d 10.200.0.5 -m nfacct --nfacct-name kelvaro_10.200.0.5 -j DROP",
                    "nfacct delete kelvaro_10.200.0.5"));

    // A session that has used it all passes nothing more; the accounting pass ends it.
    metered.down_total = 6'000'000;
    firewall.fw_allow_client(metered);
    EXPECT_THAT(commands_with("nfacct add"), ElementsAre("nfacct add kelvaro_10.200.0.5 byte 65536"));
}

// An object that survived holds the kernel's count, which is newer than the backup's, and one that is missing starts
// from the backup's. A rule behind the rules that let its address pass stops nothing; an object of nobody's goes once
// no rule names it.
TEST_F(FirewallTest, AdoptsTheQuotaObjectsAndRulesThatStillStopTheirGuests) {
    runner.prints("-S FORW_HSDEV",
                  "-N FORW_HSDEV\n"
                  "-A FORW_HSDEV -s 10.200.0.5/32 -m nfacct --nfacct-name  \"kelvaro_10.200.0.5\" -j DROP\n"
                  "-A FORW_HSDEV -d 10.200.0.5/32 -m nfacct --nfacct-name kelvaro_10.200.0.5 -j DROP\n"
                  "-A FORW_HSDEV -d 10.200.0.6/32 -m nfacct --nfacct-name  \"kelvaro_10.200.0.6\" -j DROP\n"
                  "-A FORW_HSDEV -s 10.200.0.8/32 -j ACCEPT\n"
                  "-A FORW_HSDEV -s 10.200.0.8/32 -m nfacct --nfacct-name  \"kelvaro_10.200.0.8\" -j DROP\n"
                  "-A FORW_HSDEV -d 10.200.0.7/32 -m nfacct --nfacct-name  \"kelvaro_10.200.0.5\" -j DROP\n");
    const auto object = [](const char* name) {
        return std::string("{ pkts = 00000000000000000012, bytes = 00000000000000001000, quota = ") +
               "00000000000002000000, mode = byte, overquota = no } = " + name + ";\n";
    };
    runner.prints("nfacct list", object("kelvaro_10.200.0.5") + object("kelvaro_10.200.0.6") +
                                     object("kelvaro_10.200.0.9") + object("somebody_else"));
    Client kept = guest({10, 200, 0, 5});
    Client behind = guest({10, 200, 0, 8});
    Client unmetered = guest({10, 200, 0, 6});
    kept.quota = behind.quota = 2'000'000;
    behind.down_total = 500'000;
    firewall.adopt({kept, behind, unmetered}, {});
    const std::string by_6 = " -m nfacct --nfacct-name kelvaro_10.200.0.6 -j DROP";
    const std::string by_8 = " -m nfacct --nfacct-name kelvaro_10.200.0.8 -j DROP";
    EXPECT_THAT(commands_with("nfacct"),
                ElementsAre("nfacct list", "nfacct add kelvaro_10.200.0.8 byte 1565536",
                            "iptables -w -D FORW_HSDEV -d 10.200.0.6" + by_6,
                            "iptables -w -D FORW_HSDEV -s 10.200.0.8" + by_8, "nfacct delete kelvaro_10.200.0.6",
                            "nfacct delete kelvaro_10.200.0.9", "iptables -w -I FORW_HSDEV -s 10.200.0.8" + by_8,
                            "iptables -w -I FORW_HSDEV -d 10.200.0.8" + by_8));

    firewall.fw_deny_client(kept);
    EXPECT_THAT(commands_with("nfacct"),
                ElementsAre(HasSubstr("-D FORW_HSDEV -s 10.200.0.5 -m nfacct"),
                            HasSubstr("-D FORW_HSDEV -d 10.200.0.5 -m nfacct"), "nfacct delete kelvaro_10.200.0.5"));
}

TEST_F(FirewallTest, RedirectsHttpsByMemoryAndSetting) {
    const auto https_rules = [&](double memory, bool redirect) {
        profile.total_memory_mb = memory;
        settings.redirect_https = redirect;
        firewall.build(settings, {});
        return commands_with("--dport 443 ");
    };
    const auto logout = HasSubstr("--dst 1.0.0.0");
    EXPECT_THAT(https_rules(50, true), IsEmpty());
    EXPECT_THAT(https_rules(64, true), ElementsAre(HasSubstr("443 -j REDIRECT --to-ports 8082"), logout));
    EXPECT_THAT(https_rules(64, false), ElementsAre(HasSubstr("443 -d 10.200.0.1 -j REDIRECT --to-ports 8082"),
                                                    HasSubstr("443 -j REDIRECT --to-ports 84"), logout));
}

// The web server is the LAN's; only what the WAN is meant to reach names the WAN port as a place to come from.
TEST_F(FirewallTest, LeadsNothingFromTheWanToTheWebServer) {
    profile.total_memory_mb = 64;
    const auto to_server = [&](const std::string& wan_port) {
        profile.wan_port = wan_port;
        firewall.build(settings, {});
        rebuild_admin_chain(runner, wan_port);
        std::vector<std::string> found;
        for (const auto& command : runner.take_commands()) {
            if (contains(command, "--to-port 808") || contains(command, "--to-ports 808") ||
                contains(command, "DNAT")) {
                found.push_back(command);
            }
        }
        return found;
    };
    const auto lan_only = HasSubstr(" ! -i eth0.2 -j ");
    EXPECT_THAT(to_server("eth0.2"), ElementsAre(lan_only, lan_only, lan_only, lan_only, lan_only, lan_only, lan_only));
    const auto anyone = testing::Not(HasSubstr("-i "));
    EXPECT_THAT(to_server(""), ElementsAre(anyone, anyone, anyone, anyone, anyone, anyone, anyone));
}

// Before login a connection opens from the LAN only by the rules for the DNS servers and the RADIUS servers, and by
// those of our other chains.
TEST_F(FirewallTest, OpensNoConnectionFromTheLanBeforeLogin) {
    firewall.build(settings, {});
    const auto forwarded = commands_with("-I FORW_HSINIT");
    EXPECT_THAT(forwarded, Contains("iptables -w -I FORW_HSINIT ! -i br-lan -m conntrack --ctstate NEW -j ACCEPT"));
    for (const auto& rule : forwarded) {
        if (contains(rule, "ctstate NEW") && !contains(rule, "! -i br-lan")) {
            EXPECT_THAT(rule, testing::AnyOf(HasSubstr("--dport 53 "), HasSubstr("--dport 3799 "), HasSubstr("-i ")));
        }
    }
}

TEST_F(FirewallTest, ForwardsOnlyTheFirstDnsDatagramWhileFilteringAndHoldsOpenStaffNetworksToTheirGateway) {
    settings.dns_filtering = true;
    settings.staff_wifi_open = true;
    firewall.build(settings, {});
    EXPECT_THAT(
        commands_with("--dport 53 "),
        ElementsAre(HasSubstr("PRE_HSINIT"), HasSubstr("-d 10.200.0.1 --dport 53 -m conntrack --ctstate NEW -j")));
    firewall.build(settings, {});
    EXPECT_THAT(commands_with("-I PRE_HSDEV"),
                ElementsAre(HasSubstr("-s 192.168.55.0/24 -i wlan0-1 -d 192.168.55.1 -j ACCEPT"),
                            HasSubstr("-s 192.168.56.0/24 -i wlan1-1 -d 192.168.56.1 -j ACCEPT")));
}

TEST_F(FirewallTest, ClosesAGardenAddressThatHasLeftTheList) {
    profile.portal_host = "192.0.2.1";  // the first server, so the second stays closed
    directory.write("garden", "#GROUP\n*.example\n#192.0.2.8\n#########\n 192.0.2.9 \t\n");
    firewall.build(settings, {});
    EXPECT_THAT(commands_with("-I FORW_WHITELIST -d"), ElementsAre(HasSubstr("192.0.2.1 "), HasSubstr("192.0.2.9 ")));
    directory.write("garden", "");
    firewall.tear_down(settings);
    EXPECT_THAT(commands_with("-D FORW_WHITELIST -d"), ElementsAre(HasSubstr("192.0.2.1 "), HasSubstr("192.0.2.9 ")));
}

TEST_F(FirewallTest, ClosesThePortalTheServersAndThenTheListInItsOrder) {
    profile.portal_host = "192.0.2.200";
    directory.write("garden", "192.0.2.9\n192.0.2.3\n192.0.2.1\n");
    firewall.build(settings, {});
    runner.take_commands();
    directory.write("garden", "192.0.2.9\n192.0.2.7\n");
    firewall.tear_down(settings);
    EXPECT_THAT(commands_with("-D FORW_WHITELIST -d"),
                ElementsAre(HasSubstr("192.0.2.200 "), HasSubstr("192.0.2.1 "), HasSubstr("192.0.2.2 "),
                            HasSubstr("192.0.2.9 "), HasSubstr("192.0.2.7 "), HasSubstr("192.0.2.3 ")));
}

// The resolver reads the same lines, and the two must agree on what the list opens.
TEST_F(FirewallTest, TakesACarriageReturnAsPartOfALine) {
    directory.write("garden", "198.51.100.77\r\n198.51.100. 78\t\n");
    directory.write("devices", "10.200.0.9\r\n10.200.0. 8\t\nAA-BB-CC-00-00-01\r\n");
    EXPECT_THAT(lists.garden_addresses(), ElementsAre(Ipv4(198, 51, 100, 78)));
    EXPECT_THAT(lists.device_entries().addresses, ElementsAre(Ipv4(10, 200, 0, 8)));
    EXPECT_THAT(lists.device_entries().macs, IsEmpty());
}

TEST_F(FirewallTest, IsNotIntactToARunThatFindsItHalfBuilt) {
    runner.prints("-L PRE_LOGOFF", "REDIRECT tcp -- 0.0.0.0/0 1.0.0.0");
    Firewall next_run{runner, profile, plan, lists, directory.path()};
    bool intact_meanwhile = true;
    runner.on("-N PRE_HSDEV", [&](const Command&) {
        intact_meanwhile = next_run.intact();
        return CommandResult{};
    });
    firewall.build(settings, {});
    EXPECT_FALSE(intact_meanwhile);
    EXPECT_TRUE(next_run.intact());
}

TEST_F(FirewallTest, IsNotIntactToARunThatFindsTheChainsOfABuildThatOpenedEveryNewConnection) {
    runner.prints("-L PRE_LOGOFF", "REDIRECT tcp -- 0.0.0.0/0 1.0.0.0");
    runner.fails("-C FORW_HSINIT");
    EXPECT_FALSE(firewall.intact());
    EXPECT_THAT(commands_with("-C "),
                ElementsAre("iptables -w -C FORW_HSINIT ! -i br-lan -m conntrack --ctstate NEW -j ACCEPT"));
}

TEST_F(FirewallTest, ReadsDevicesInEveryFormAndHoldsALongListWhole) {
    const std::string text = "#" + std::string(5000, 'x') + "\n10.200.0.9\nAA-BB-CC-00-00-01\naabbcc000002\nprinter\n";
    directory.write("devices", text);
    lists.load_dev_whitelist();
    EXPECT_EQ(lists.devwhitelist_text(), text);
    EXPECT_THAT(lists.device_entries().addresses, ElementsAre(Ipv4(10, 200, 0, 9)));
    EXPECT_THAT(lists.device_entries().macs,
                ElementsAre(Mac({0xaa, 0xbb, 0xcc, 0, 0, 1}), Mac({0xaa, 0xbb, 0xcc, 0, 0, 2})));
}

TEST(Counters, PassOverOtherPeoplesRules) {
    const Counters counters(
        "Chain POSTROUTING (policy ACCEPT 7 packets, 420 bytes)\n"
        "    pkts      bytes target     prot opt in     out     source               destination\n"
        "       1       60 TCPMSS     tcp  --  *      *       0.0.0.0/0   0.0.0.0/0   tcp flags:0x06/0x02\n"
        "       2      120            all  --  *      *       0.0.0.0/0   10.200.0.5\n"
        "       3      999 MARK       all  --  *      *       0.0.0.0/0   10.200.0.5  MARK set 0x1\n"
        " 4000000 5000000000 MARK     0    --  *      *       0.0.0.0/0   10.200.0.5  MARK set 0xe \n",
        "       9      777 MARK       all  --  *      *       10.200.0.5  0.0.0.0/0   MARK set 0x426c\n"
        "       9      888 MARK       all  --  *      *       10.200.0.6  0.0.0.0/0   MAC 02:aa:bb:cc:00:01 MARK set "
        "0x426d\n"
        "       9      999 MARK       all  --  *      *       10.200.0.7  0.0.0.0/0   TTL match TTL == 1 MARK set "
        "0x426e");
    const SlotPlan plan(128);
    EXPECT_EQ(counters.download(plan.at(4)), 5'000'000'000U);
    EXPECT_EQ(counters.upload(plan.at(4)), 777U);
    EXPECT_EQ(counters.upload(plan.at(5)), 888U);
    EXPECT_EQ(counters.upload(plan.at(6)), std::nullopt);
    EXPECT_EQ(counters.download(plan.at(5)), std::nullopt);
}

}  // namespace
}  // namespace kelvaro
