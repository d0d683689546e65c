"""What the first-boot scripts and the single-port correction make of the base system's settings."""

import re
import shlex

import pytest

from lab import settings, wait_until
from lab.build import LAB

KEPT_FILES = [
    "/etc/kelvaroconfig.ini",
    "/www/kelvaro/.kvpasswd",
    "/etc/whitelist.txt",
    "/etc/userwhitelist.txt",
    "/etc/devwhitelist.txt",
]


@pytest.fixture(scope="module")
def site(make_site):
    return make_site().boot_base()


def sections(ap, package):
    """Each section's options by its name, which is "@type[n]" for one that has none."""
    found = {}
    for line in ap.output("uci", "show", package).splitlines():
        key, _, value = line.partition("=")
        _, section, *option = key.split(".")
        found.setdefault(section, {}).update({name: " ".join(shlex.split(value)) for name in option})
    return found


def options(text):
    return dict(word.split("=") for word in shlex.split(text))


def run_first_boot_scripts(site):
    for script in sorted((site.firmware / "etc/uci-defaults").iterdir()):
        site.ap.run("sh", "-c", script.read_text())


def test_every_first_boot_script_succeeds(ap):
    assert ap.output("ls", "/etc/uci-defaults") == ""


def test_the_lan_is_leased_from_the_gateways_network(ap, guest):
    assert "10.200.0.1/18" in ap.output("ip", "address", "show", "br-lan")
    assert re.search(r"inet 10\.200\.\d+\.\d+/18", guest.output("ip", "address", "show", "eth0"))
    assert guest.resolve(settings()["LOCAL_PORTAL_HOST"]) == ["10.200.0.1"]


def lan_addresses(ap):
    return re.findall(r"inet (\S+)", ap.output("ip", "address", "show", "br-lan"))


def test_the_administration_address_is_the_lans_second_and_is_never_leased(site, ap):
    for command in ("true", "ifup lan", "ifup admin"):
        ap.run(command)
        assert lan_addresses(ap) == ["10.200.0.1/18", "10.200.1.1/32"], command

    for wanted, granted in ("10.200.1.2", True), ("10.200.1.1", False):
        stranger = site.add_guest()
        stranger.join(ap, renew=False)
        stranger.renew(wanted)
        assert (stranger.address == wanted) == granted


def test_network_and_dhcp(ap):
    network, dhcp = sections(ap, "network"), sections(ap, "dhcp")
    assert network["loopback"]["ipaddr"] == "127.0.0.1"
    assert dhcp["lan"] == options("interface=lan start=180879361 limit=16382 leasetime=24h")
    assert dhcp["@dnsmasq[0]"]["server"] == f"/{settings()['LOCAL_PORTAL_HOST']}/10.200.0.1"
    for n in range(3):
        assert network[f"guest{n}"] == options(f"proto=static ipaddr=192.168.{55 + n}.1 netmask=255.255.255.0")
        assert dhcp[f"guest{n}"] == options(f"interface=guest{n} start=100 limit=150 leasetime=24h")


def test_the_lan_is_shut_until_the_daemon_takes_over(ap, guest):
    assert ap.uci_get("firewall.@rule[-1].name") == "BlockAll"
    assert not guest.reaches(timeout=2)

    ap.run("iptables -D zone_lan_forward -p tcp -m comment --comment '!fw3: BlockAll' -j zone_wan_dest_DROP")
    assert guest.reaches()


def test_the_wan_lets_in_ssh_and_the_peer_link(site, ap):
    with ap.socket() as ssh, ap.socket() as telnet:
        for listener, port in ((ssh, 22), (telnet, 23)):
            listener.bind(("", port))
            listener.listen()
        site.internet.connect(ap.wan_address, 22).close()
        with pytest.raises(ConnectionRefusedError):
            site.internet.connect(ap.wan_address, 23)
    assert any("-p udp" in rule and "--dport 4445" in rule for rule in ap.rules(chain="zone_wan_input"))


def test_every_radio_has_an_open_guest_network_and_a_disabled_staff_network(ap):
    wireless = sections(ap, "wireless")
    digits = wireless["default_radio0"]["nasid"][1:]
    assert re.fullmatch(r"\d{11}", digits)
    for n in range(2):
        assert wireless[f"radio{n}"]["disabled"] == "0"
        assert wireless[f"default_radio{n}"] == options(
            f"device=radio{n} network=lan isolate=1 mode=ap ssid='Guest WiFi' encryption=none disabled=0 ieee80211r=1"
            f" ieee80211k=1 ieee80211v=1 nasid={n}{digits} mobility_domain=d0ba ft_psk_generate_local=1"
        )
        assert wireless[f"guest{n}"] == options(
            f"device=radio{n} network=guest{n} mode=ap isolate=1 ssid='Staff WiFi' encryption=psk2 disabled=1"
            f" key='{settings()['STAFF_PASSPHRASE']}'"
        )


def test_the_system_has_its_name_its_password_and_its_keep_list(ap):
    assert ap.uci_get("system.@system[0].hostname") == "Quivara"
    assert "DISTRIB_ID='Quivara'" in ap.read("/etc/openwrt_release")
    assert 'ID="quivara"' in ap.read("/usr/lib/os-release")
    assert ap.read("/etc/opkg/distfeeds.conf").startswith("src/gz quivara_core ")
    assert ap.read("/etc/shadow").startswith(f"root:{settings()['ROOT_PASSWORD_ENTRY']}:16738:0:")
    assert ap.read("/etc/sysupgrade.conf").splitlines()[-5:] == KEPT_FILES
    assert ap.read("/etc/rc.local").endswith("wan eee off\nifconfig wan down\nifconfig wan up\nexit 0\n")


def test_the_watchdog_finds_nothing_to_repair(ap):
    before, mark = ap.read("/etc/dnsmasq.conf"), len(ap.calls())
    ap.run("/etc/init.d/kwatch", "start")
    ap.wait_for_log("Kwatch: 0: count = 0")
    ap.run("killall", "kwatch")
    assert ap.read("/etc/dnsmasq.conf") == before
    assert not ap.calls("/etc/init.d/dnsmasq", since=mark)


def test_a_staff_network_gets_leases_names_and_the_internet_but_not_the_gateway(new_site):
    site = new_site(guests=0)
    site.ap.uci_set({"wireless.guest0.disabled": 0})
    site.boot_base()
    staff = site.add_guest()
    staff.join(site.ap, port="wlan0-1")

    assert staff.address.startswith("192.168.55.")
    wait_until(lambda: staff.reaches("www.example"), "the internet")
    with pytest.raises(ConnectionRefusedError):
        staff.connect("192.168.55.1", 53)


def test_a_radio_found_later_is_set_up_and_the_others_are_left_alone(new_site):
    ap = new_site(guests=0).ap
    ap.uci_set({f"wireless.{section}": None for section in ("radio1", "default_radio1", "guest1")})
    ap.uci_set({"wireless.default_radio0.ssid": "Lobby"})
    ap.run("wifi", "config")
    wireless = sections(ap, "wireless")
    names = [wireless[section]["ssid"] for section in ("default_radio0", "default_radio1", "guest1")]
    assert names == ["Lobby", "Guest WiFi", "Staff WiFi"]


def test_a_firmware_upgrade_keeps_the_administrators_settings(new_site):
    site = new_site(guests=0)
    site.ap.uci_set(
        {"network.lan.netmask": "255.255.252.0", "dhcp.lan.limit": 1022, "wireless.guest0.key": "our-secret"}
    )
    site.ap.write("/etc/shadow", "root:$1$own$hash:20000:0:99999:7:::\n")
    snapshot = "uci show; cat /etc/shadow /etc/sysupgrade.conf /etc/dnsmasq.conf /etc/rc.local /etc/openwrt_release"
    before = site.ap.output(snapshot)
    run_first_boot_scripts(site)
    assert site.ap.output(snapshot) == before


def test_what_the_board_description_names_is_kept(new_site):
    site = new_site(guests=0)
    site.ap.write("/etc/config/network", (LAB / "base/etc/config/network").read_text())
    for name in ("plant", "office"):
        site.ap.uci_set({f"network.{name}": "interface", f"network.{name}.proto": "static"})
    site.ap.write("/etc/board.json", '{"network": {"lan": {"ipaddr": "192.168.1.1"}}}')
    run_first_boot_scripts(site)
    network = sections(site.ap, "network")
    assert [(network[name]["ipaddr"], network[name]["netmask"]) for name in ("lan", "plant", "office")] == [
        (address, "255.255.192.0") for address in ("192.168.1.1", "10.200.2.1", "10.200.3.1")
    ]


def test_only_a_single_port_board_is_corrected(new_site):
    ap = new_site(guests=0).ap
    before = sections(ap, "network")
    for board in ("tplink,eap245-v3", "ubnt,unifiac"):
        ap.write("/tmp/sysinfo/board_name", board + "\n")
        ap.run("/etc/board.d/04_net_correction")
        assert sections(ap, "network") == before

    ap.write("/tmp/sysinfo/board_name", "ubnt,unifiac-lite\n")
    ap.run("/etc/board.d/04_net_correction")
    network = sections(ap, "network")
    assert ap.output("uci", "changes") == ""
    assert "@device[0]" not in network
    assert network["wan"] == options("proto=dhcp _orig_ifname=eth0 _orig_bridge=false")
    assert network["lan"] == options(
        "ifname=eth0 type=bridge proto=static ipaddr=10.200.0.1 ip6assign=60 _orig_ifname=eth0 netmask=255.255.192.0"
    )
    ap.run("/etc/init.d/network", "start")
    assert lan_addresses(ap) == ["10.200.0.1/18", "10.200.1.1/32"]
