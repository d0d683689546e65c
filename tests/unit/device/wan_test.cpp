#include "device/wan.h"

#include "common/settings.h"
#include "device_fixture.h"

namespace kelvaro {
namespace {

using testing::EndsWith;
using testing::HasSubstr;
using testing::Not;

class WanTest : public DeviceFixture {
protected:
    WanTest() {
        profile.wan_port = "eth1";
        profile.lan_orig_port = "eth0";
    }

    std::string shown() {
        wan.read_wan_settings();
        return join(wan.wan_settings(), ",");
    }

    static WanMode mode(WanProtocol protocol, PortMode op_mode, const std::string& modem_proto = "") {
        return {protocol, op_mode, "192.0.2.2", "", "192.0.2.1", "me", "a b'", "net", "ttyUSB2", modem_proto, ""};
    }

    Profile profile;
    Wan wan{runner, uci, profile, dir.write("led", "")};
};

TEST_F(WanTest, ShowsTheFieldsOfEachProtocol) {
    stored("network.wan.ifname", "eth0.2");
    stored("network.wan.ipaddr", "192.0.2.2");
    stored("network.wan.username", "me");
    stored("network.wan.apn", "net");
    const std::pair<const char*, const char*> cases[] = {
        {"dhcp", "dhcp, !empty!!, eth0.2, !empty!!, !empty!!, !empty!!"},
        {"static", "static, 192.0.2.2, !empty!!, !empty!!, , "},
        {"pppoe", "pppoe, me, !empty!!, , , "},
        {"l2tp", "l2tp, me, !empty!!, , , "},
        {"", "Unavailable, me, !empty!!, , , "},
    };
    for (const auto& [protocol, expected] : cases) {
        stored("network.wan.proto", protocol);
        EXPECT_EQ(shown(), expected);
    }
    EXPECT_EQ(dir.read("led"), "");

    stored("network.wan.proto", "qmi");
    EXPECT_EQ(shown(), "qmi, net, !empty!!, me, !empty!!, !empty!!");
    EXPECT_EQ(dir.read("led"), "1");

    runner.cannot_start("network.wan.device");
    EXPECT_EQ(shown(), "qmi, net, Unavailable, , , ");

    stored("network.wan.proto", "dhcp");
    stored("network.wan.is_rndis", "yes");
    EXPECT_THAT(shown(), testing::StartsWith("rndis, !empty!!, eth0.2,"));
}

TEST_F(WanTest, AnUnreadableOptionLeavesTheOtherFieldsBlank) {
    stored("network.wan.proto", "dhcp");
    runner.cannot_start("network.wan.ifname");
    EXPECT_EQ(shown(), "dhcp, , Unavailable, , , ");
}

TEST_F(WanTest, WritesEachModeInOrder) {
    const std::string afresh = "delete wan|wan=interface|";
    const std::string only_port =
        "firewall.@zone[1].input=ACCEPT|firewall.@zone[1].forward=ACCEPT|delete lan.ifname|wan=interface|ifname=eth0|";
    const std::string addresses = str_format("ipaddr=192.0.2.2|gateway=192.0.2.1|dns=%s|", settings::static_wan_dns);
    const std::string account = "username=me|password=a b'|";
    const std::pair<WanMode, std::string> cases[] = {
        {mode(WanProtocol::dhcp, PortMode::own_wan_port), afresh + "ifname=eth1|proto=dhcp|"},
        {mode(WanProtocol::static_address, PortMode::own_wan_port),
         afresh + "ifname=eth1|proto=static|_orig_ifname=eth1|_orig_bridge=false|" + addresses},
        {mode(WanProtocol::pppoe, PortMode::own_wan_port),
         afresh + "_orig_bridge=false|_orig_ifname=eth1|proto=pppoe|" + account + "ifname=eth1|"},
        {mode(WanProtocol::dhcp, PortMode::uplink), only_port + "proto=dhcp|"},
        {mode(WanProtocol::static_address, PortMode::uplink), only_port + "proto=static|" + addresses},
        {mode(WanProtocol::pppoe, PortMode::uplink), only_port + "proto=pppoe|" + account + "ifname=eth0|"},
        {mode(WanProtocol::usb_modem, PortMode::lan, "ppp"),
         afresh + "device=/dev/ttyUSB2|_orig_ifname=eth1|service=umts|proto=3g|apn=net|" + account},
        {mode(WanProtocol::usb_modem, PortMode::own_wan_port, "qmi"),
         afresh + "device=/dev/ttyUSB2|_orig_ifname=eth1|proto=qmi|apn=net|" + account},
    };
    for (const auto& [chosen, expected] : cases) {
        EXPECT_TRUE(wan.set_wan_mode(chosen));
        std::string changes = str_replace(take_changes(), "\n", "|");
        for (const char* noise : {"uci ", "set ", "network.wan.", "network."})
            changes = str_replace(changes, noise, "");
        EXPECT_EQ(changes, expected + "commit network|ifup wan|");
        EXPECT_EQ(dir.read("led"), chosen.protocol == WanProtocol::usb_modem ? "1" : "0");
        EXPECT_TRUE(wan.take_wan_reconfigured());
        EXPECT_FALSE(wan.take_wan_reconfigured());
    }
}

TEST_F(WanTest, MovesTheOnlyPortBetweenUplinkAndLan) {
    EXPECT_TRUE(wan.set_wan_mode(mode(WanProtocol::dhcp, PortMode::uplink)));
    EXPECT_FALSE(wan.wan_port_in_lan());
    take_changes();

    EXPECT_TRUE(wan.set_wan_mode(mode(WanProtocol::pppoe, PortMode::lan)));
    EXPECT_EQ(take_changes(),
              "uci delete network.wan\nuci set network.lan.ifname=eth0\nuci commit network\nifup lan\n");
    EXPECT_TRUE(wan.wan_port_in_lan());
}

TEST_F(WanTest, TakesTheRndisInterfaceFromTheKernelsLog) {
    for (const auto& [registered, used] : {std::pair{"eth2", "eth2"}, {"wwan0", "usb0"}, {"usb", "usb0"}}) {
        runner.prints("dmesg", str_format("[    9.1] rndis_host 1-1:1.0 usb7: unregister 'rndis_host'\n"
                                          "[   12.3] rndis_host 1-1:1.0 %s: register 'rndis_host' at usb-1\n"
                                          "[   12.4] usbcore: registered new interface driver rndis_host\n",
                                          registered));
        EXPECT_TRUE(wan.set_wan_mode(mode(WanProtocol::usb_modem, PortMode::own_wan_port, "rndis")));
        EXPECT_THAT(take_changes(), HasSubstr(str_format("wan.ifname=%s\nuci set network.wan.proto=dhcp\n"
                                                         "uci set network.wan.is_rndis=yes\n",
                                                         used)));
    }
}

TEST_F(WanTest, CommitsNoHalfOfAnUplink) {
    runner.fails("set network.wan.proto");
    EXPECT_FALSE(wan.set_wan_mode(mode(WanProtocol::dhcp, PortMode::own_wan_port)));
    const std::string changes = take_changes();
    EXPECT_THAT(changes, Not(HasSubstr("commit")));
    EXPECT_THAT(changes, HasSubstr("uci revert network.wan\n"));
    EXPECT_FALSE(wan.take_wan_reconfigured());
}

TEST_F(WanTest, ReportsAnInterfaceThatStaysDown) {
    runner.fails("uci delete");  // there was no uplink to delete, which is no failure
    EXPECT_TRUE(wan.set_wan_mode(mode(WanProtocol::dhcp, PortMode::own_wan_port)));
    runner.fails("ifup");
    EXPECT_FALSE(wan.set_wan_mode(mode(WanProtocol::dhcp, PortMode::own_wan_port)));
    EXPECT_THAT(take_changes(), EndsWith("ifup wan\n"));
}

TEST_F(WanTest, NamesThePortByTheFirstOptionThatIsSet) {
    EXPECT_EQ(get_wan_ifname(uci), "");
    for (const std::string option : {"device", "ifname", "_orig_ifname"}) {
        stored("network.wan." + option, option);
        EXPECT_EQ(get_wan_ifname(uci), option);
    }
    runner.cannot_start("uci");
    EXPECT_EQ(get_wan_ifname(uci), std::nullopt);
}

}  // namespace
}  // namespace kelvaro
