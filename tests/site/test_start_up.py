"""The daemon's start: its modes and variants, the LAN's size, and the errors that end it."""

import re
import socket
import time

import pytest

from lab import settings, wait_until
from lab.access_point import CONFIGURATION, DAEMON

FIRST_STEPS = ["Start 0", "Step 1", "br-lan", *(f"Step {number}" for number in range(2, 10))]
FIFOS = ["OPEN DNSMASQ FIFO: N", "OPEN HOSTAPD FIFO: N"]
PEER_LINK = ["Start kcontroller_setup()", "End kcontroller_setup()"]
MEMORY = "TOTAL MEMORY = 128.000000"


def commentary(ap):
    texts = (line.split("KelvaroInf: 0: ")[1] for line in ap.logged("KelvaroInf: 0: "))
    return [re.sub(r"FIFO: \d+", "FIFO: N", text) for text in texts]


def without_public_address(site):
    """Spares a start the peer link's pause of 20 s."""
    site.ap.write("/usr/bin/wget", "#!/bin/sh\nexit 4\n", mode=0o755)
    return site.boot_base()


def test_a_normal_start_of_the_service(new_site):
    ap = new_site(guests=0).boot_base().ap
    began = time.monotonic()
    parent = ap.start_daemon(reload=False, wait=False)
    ap.wait_for_log("Step 1$")
    assert time.monotonic() - began >= 23
    assert parent.wait() == 0
    ap.wait_serving()

    said = commentary(ap)
    said.remove("Exit parent proc")
    assert said == [
        *FIRST_STEPS,
        *FIFOS,
        *["Step 11", MEMORY, "Step 12", "Step 13", "Step 14", "Step 15"],
        *PEER_LINK,
        *["Step 16", "Step 17", "Start DoNAT()", "End DoNAT()"],
    ]
    assert ap.succeeds("test -p /tmp/new_macs && test -p /tmp/hostapd_macs")
    assert [rule.split(" -j ")[1] for rule in ap.rules("nat", "PRE_ADMIN")[1:]] == [
        f"DNAT --to-destination 10.200.0.1:{port}" for port in (8080, 80, 80)
    ]
    assert "-A FORW_WHITELIST -d 203.0.113.119/32 -j ACCEPT" in ap.rules()
    assert not [rule for rule in ap.rules() if "BlockAll" in rule]

    (daemon,) = ap.daemon_pids()
    ap.run("kill", "-ALRM", daemon)
    assert ap.http("http://127.0.0.1/").status == 404


def test_a_reload_in_the_foreground(new_site):
    site = new_site(guests=0)
    ap = site.ap
    ap.configure(is_service=0, hotspot_srv_addr=f"http://{settings()['FORMER_PORTAL_HOST']}/login")
    daemon = without_public_address(site).ap.start_daemon()

    assert daemon.running
    assert commentary(ap) == [*FIRST_STEPS, *FIFOS, MEMORY, *PEER_LINK]
    assert not [rule for rule in ap.rules("nat") if "PRE_ADMIN" in rule or "203.0.113.119" in rule]
    assert "-N PRE_LOGOFF" in ap.rules("nat")
    assert f"{'hotspot_srv_addr':30} = {settings()['PORTAL_URL']}\n" in ap.read(CONFIGURATION)
    assert ap.output("stat", "-c", "%a", CONFIGURATION) == "600"
    site.radius.wait_for_accounting("Accounting-On")


def test_the_lan_follows_the_memory_at_the_cost_of_one_restart(new_site):
    site = without_public_address(new_site(guests=0))
    ap = site.ap
    ap.configure(is_service=0)
    for memory, last_words, limit, start, netmask, https in [
        (32, "service network restart", "150", "100", "255.255.255.0", False),
        (64, "service network restart", "1022", "3232246785", "255.255.252.0", True),
        (128, "odhcpd restart", "16382", "180879361", "255.255.252.0", True),
    ]:
        ap.set_memory(memory)
        assert ap.start_daemon(wait=False).wait(120) == 0
        assert commentary(ap)[-1] == last_words
        assert ap.output("uci", "changes") == ""
        stored = [ap.uci_get(key) for key in ("dhcp.lan.limit", "dhcp.lan.start", "network.lan.netmask")]
        assert stored == [limit, start, netmask]

        ap.start_daemon(wait=False)
        ap.wait_serving()
        assert ap.http("http://127.0.0.1/").status == 404
        assert ap.listens(8082) == https
        ap.kill_daemon()


def test_an_uplink_that_comes_late_restarts_the_daemon(new_site):
    ap = new_site(guests=0).boot_base().ap
    ap.configure(is_service=0)
    ap.cut_wan()
    ap.run("ifdown", "wan")
    wait_until(lambda: not ap.wan_address, "the WAN address to go")
    daemon = ap.start_daemon()
    assert not ap.logged("kcontroller_setup")

    ap.restore_wan()
    ap.run("ifup", "wan")
    assert daemon.wait(120) == 0
    assert commentary(ap)[-1] == "if(tmp_wanip != NULL)"
    assert "-N PRE_LOGOFF" not in ap.rules("nat")


@pytest.fixture(scope="module")
def idle_ap(make_site):
    ap = without_public_address(make_site(guests=0)).ap
    ap.configure(is_service=0)
    return ap


def ending(ap):
    daemon = ap.start_daemon(wait=False)
    return daemon.wait(120), daemon.output


@pytest.mark.parametrize("option", ["-v", "--version"])
def test_the_version_is_all_that_it_prints_or_does(idle_ap, option):
    calls = idle_ap.calls()
    assert idle_ap.run(DAEMON, option).stdout == "1.0.22\n"
    assert idle_ap.calls() == calls


@pytest.mark.parametrize(
    "path, complaint",
    [
        (CONFIGURATION, f"Cannot load the configuration file {CONFIGURATION}"),
        ("/www/kelvaro/admin.html", "File error read_file_to_str"),
        ("/etc/whitelist.txt", "File error /etc/whitelist.tx"),
        ("/etc/devwhitelist.txt", "File error /etc/devwhitelist.txt"),
    ],
)
def test_a_missing_file_ends_it_with_status_1(idle_ap, path, complaint):
    idle_ap.run("mv", path, "/etc/aside")
    status, _ = ending(idle_ap)
    idle_ap.run("mv", "/etc/aside", path)
    assert status == 1
    idle_ap.wait_for_log(rf"kelvaro: \d+: {complaint}$")


@pytest.mark.parametrize(
    "line, status, last_words",
    [
        ("letters", 1, f"Cannot load the configuration file {CONFIGURATION}\n"),
        ("gw_addr = nowhere.example ;", 255, "Invalid nasip address: nowhere.example!"),
    ],
)
def test_a_bad_configuration_ends_it_and_stays_untouched(idle_ap, line, status, last_words):
    good = idle_ap.read(CONFIGURATION)
    idle_ap.write(CONFIGURATION, f"{good}{line}\n")
    ended_with, output = ending(idle_ap)
    afterwards = idle_ap.read(CONFIGURATION)
    idle_ap.write(CONFIGURATION, good)
    assert ended_with == status
    assert output.endswith(last_words)
    assert afterwards == f"{good}{line}\n"


@pytest.mark.parametrize(
    "kind, port, last_words",
    [
        (socket.SOCK_DGRAM, 3799, "Failed to create radius"),
        (socket.SOCK_STREAM, 8081, "Cannot start web server, fatal exit"),
    ],
)
def test_a_taken_port_ends_it_with_status_255(idle_ap, kind, port, last_words):
    with idle_ap.socket(kind) as squatter:
        squatter.bind(("0.0.0.0", port))
        status, output = ending(idle_ap)
    assert status == 255
    assert output.endswith(last_words)
