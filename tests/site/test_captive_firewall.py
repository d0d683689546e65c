"""Who gets through the captive firewall, and what the kernel holds when the hotspot is on and off."""

import re
import socket
import time

import pytest

from kernel_state import DEVICE_RULES, GUEST_RULES, byte_counters, download_limits, rules_by_address, whole_firewall
from lab import settings
from lab.internet import ADDRESS as INTERNET
from lab.internet import RESOLVER

LISTED = "198.51.100.77"
FIXED_DEVICE = "10.200.0.200"
ECHO_PORT = 7777
SINK = "203.0.113.99"  # answers nothing, and counts what reaches it

# Sends, from any source address, what the captive firewall must hold back before login: TCP SYNs to the ports that
# no redirect catches and to the web, UDP datagrams to a port that a pre-login rule accepts and to another, an ICMP
# echo, and packets of IP protocols 41 and 47; then as many large datagrams as asked. Prints how many it sent.
SEND_PROBES = r"""
import os, socket, struct, sys

def checksum(data):
    data += b"\0" * (len(data) % 2)
    total = sum(struct.unpack(f"!{len(data) // 2}H", data))
    while total >> 16:
        total = (total & 0xFFFF) + (total >> 16)
    return ~total & 0xFFFF

source, target = (socket.inet_aton(address) for address in sys.argv[1:3])
own_port = 40000 + os.getpid() % 20000  # a connection of its own, not one that an earlier probe left

def syn(port):
    segment = struct.pack("!HHIIBBHHH", own_port, port, 1, 0, 5 << 4, 0x02, 65535, 0, 0)
    total = checksum(source + target + struct.pack("!BBH", 0, 6, len(segment)) + segment)
    return segment[:16] + struct.pack("!H", total) + segment[18:]

def datagram(port, payload=b"upload"):
    return struct.pack("!HHHH", own_port, port, 8 + len(payload), 0) + payload

def echo():
    message = struct.pack("!BBHHH", 8, 0, 0, 1, 1) + b"ping"
    return message[:2] + struct.pack("!H", checksum(message)) + message[4:]

probes = [(6, syn(8081)), (6, syn(8082)), (6, syn(80)), (17, datagram(67)), (17, datagram(9)), (1, echo()),
          (41, bytes(20)), (47, bytes([0, 0, 8, 0]) + bytes(20))]
probes += [(17, datagram(67, bytes(1400)))] * int(sys.argv[3])
with socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_RAW) as raw:
    for protocol, payload in probes:
        header = struct.pack("!BBHHHBBH4s4s", 0x45, 0, 20 + len(payload), 0, 0, 64, protocol, 0, source, target)
        raw.sendto(header + payload, (sys.argv[2], 0))
print(len(probes))
"""


@pytest.fixture(scope="module")
def site(make_site):
    site = make_site(guests=3)
    site.ap.write("/etc/whitelist.txt", f"{site.ap.read('/etc/whitelist.txt')}{LISTED}\n")
    site.ap.write(
        "/etc/devwhitelist.txt", f"# devices\n{site.guests[1].mac.replace(':', '').upper()}\n{FIXED_DEVICE}\n"
    )
    # A resolver beyond the uplink, which guests must reach before they log in.
    site.ap.uci_set({"dhcp.lan.dhcp_option": f"6,10.200.0.1,{RESOLVER}"})
    site.radius.add_user("ann", "secret", {"Mikrotik-Rate-Limit": "8M/9M"})
    site.internet.run("iptables", "-I", "INPUT", "-d", SINK, "-j", "DROP")
    site.boot_base()
    site.base_forwarding = site.ap.rules("filter", "FORWARD")[1:]
    site.ap.start_daemon(reload=False)
    return site


def arrived(site):
    """How many packets have reached the sink."""
    listing = site.internet.output("iptables", "-L", "INPUT", "-v", "-x", "-n")
    return int(re.search(rf"^\s*(\d+)\s+\d+\s+DROP\s.*\s{re.escape(SINK)}\s*$", listing, re.M)[1])


def probe(site, sender, source=None, bulk=0):
    """How many of the probes that `sender` sends under `source`, its own address by default, reach the sink."""
    before = arrived(site)
    sent = int(sender.python(SEND_PROBES, source or sender.address, SINK, bulk))
    time.sleep(1)
    return arrived(site) - before, sent


def jumps(ap, table, chain):
    return [rule.split()[-1] for rule in ap.rules(table, chain)[1:]]


def connect_to_internet(site, guest):
    """Both ends of a TCP connection from the guest to a port that is not the web's."""
    with site.internet.socket() as listener:
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        listener.bind((INTERNET, ECHO_PORT))
        listener.listen()
        return guest.connect(INTERNET, ECHO_PORT), listener.accept()[0]


def arrives(sender, receiver, timeout):
    receiver.settimeout(timeout)
    sender.send(b"x")
    try:
        return receiver.recv(1) == b"x"
    except TimeoutError:
        return False


def test_our_chains_come_before_the_base_systems_rules_and_the_redirects_last(ap):
    prerouting = jumps(ap, "nat", "PREROUTING")
    assert prerouting[:4] + prerouting[-1:] == ["PRE_LOGOFF", "PRE_ADMIN", "PRE_WHITELIST", "PRE_HSDEV", "PRE_HSINIT"]
    assert jumps(ap, "nat", "POSTROUTING")[0] == "POST_HSDEV"
    assert jumps(ap, "filter", "FORWARD") == ["FORW_HSDEV", "FORW_HSINIT", "FORW_WHITELIST"]
    assert ap.rules("filter", "FORWARD")[0] == "-P FORWARD DROP"


def test_a_new_guest_reaches_only_the_walled_garden(site, guest):
    for address in (LISTED, site.radius.address, site.radius.second_address, "203.0.113.101"):
        assert guest.reaches(address, timeout=30), address
    assert guest.http(settings()["PORTAL_URL"]).status == 200

    assert guest.http(f"http://{INTERNET}/").status == 302
    with pytest.raises(ConnectionRefusedError):
        connect_to_internet(site, guest)
    with guest.socket(socket.SOCK_DGRAM) as datagrams, pytest.raises(ConnectionRefusedError):
        datagrams.settimeout(30)
        datagrams.connect((INTERNET, 53))
        datagrams.send(b"tunnel")
        datagrams.recv(1)
    assert not guest.succeeds("busybox", "ping", "-c", 1, "-W", 2, INTERNET)


def test_nothing_leaves_before_login_but_what_the_rules_let_through(site, guest):
    assert probe(site, guest)[0] == 0
    assert guest.output("dig", "+short", f"@{RESOLVER}", "www.example") == INTERNET

    guest.log_in("ann", "secret")
    try:
        arrivals, sent = probe(site, guest)
        assert arrivals == sent
    finally:
        guest.log_out()


def test_a_logged_in_guests_address_is_no_disguise(site, ap, guest):
    intruder = site.guests[2]
    guest.log_in("ann", "secret")
    try:
        uploaded = byte_counters(ap, guest.address)[0]
        assert probe(site, intruder, source=guest.address, bulk=100)[0] == 0
        # The web server answers a connection to the web under the guest's address, and the guest's refusal counts.
        assert byte_counters(ap, guest.address)[0] - uploaded < 1000
        arrivals, sent = probe(site, guest)
        assert arrivals == sent
    finally:
        guest.log_out()


def test_a_logout_cuts_open_connections_both_ways(site, ap, guest):
    guest.log_in("ann", "secret")
    near, far = connect_to_internet(site, guest)
    with near, far:
        assert arrives(near, far, timeout=30) and arrives(far, near, timeout=30)
        guest.log_out()
        assert not arrives(near, far, timeout=2) and not arrives(far, near, timeout=2)
    assert not guest.reaches()
    assert guest.address not in rules_by_address(ap)


def test_whitelisted_devices_pass_without_a_login(site, ap):
    device = site.guests[1]
    assert b"window.close" in device.http(f"http://{INTERNET}/").body
    assert device.reaches(timeout=30)

    device.take_address("10.200.0.201")
    assert b"window.close" in device.http(f"http://{INTERNET}/").body
    assert device.reaches(timeout=30)
    assert rules_by_address(ap) == {"10.200.0.201": DEVICE_RULES, FIXED_DEVICE: DEVICE_RULES}

    device.take_address(FIXED_DEVICE)
    assert device.reaches(timeout=30)


def test_a_whitelisted_devices_hardware_address_lends_nobody_its_passage(site, ap):
    intruder, device = site.guests[2], site.guests[1]

    def pose_as(mac):
        intruder.run("ip", "link", "set", "eth0", "address", mac)
        ap.run("ip", "neighbour", "flush", "dev", "br-lan")  # as a gratuitous ARP would

    pose_as(device.mac)
    try:
        assert b"window.close" in intruder.http(f"http://{INTERNET}/").body
    finally:
        pose_as(intruder.mac)
    assert probe(site, intruder)[0] == 0
    assert not intruder.reaches()
    assert device.reaches(timeout=30)


def test_a_stop_ends_the_sessions_and_gives_forwarding_back_and_a_start_builds_the_same_again(site, ap, guest, admin):
    admin.call("/stop_hs")
    admin.call("/start_hs")
    built = whole_firewall(ap)
    guest.log_in("ann", "secret")
    assert rules_by_address(ap)[guest.address] == GUEST_RULES
    stops = len(site.radius.accounting("Stop", "ann"))

    assert admin.call("/stop_hs") == "ok"
    assert site.radius.wait_for_accounting("Stop", "ann", stops + 1)["Acct-Terminate-Cause"] == "Admin-Reset"
    left = ap.output("iptables-save")
    assert not any(word in left for word in ("HSDEV", "HSINIT", "PRE_LOGOFF", "MARK"))
    assert not any(f"{address}/32" in left for address in (site.radius.address, site.radius.second_address))
    assert "PRE_ADMIN" in left and "203.0.113.101/32" in left
    assert ap.rules("filter", "FORWARD") == ["-P FORWARD ACCEPT", *site.base_forwarding]
    assert not any(kind in ap.output("tc qdisc show") for kind in ("htb", "ingress"))
    assert guest.reaches(timeout=30)

    assert admin.call("/start_hs") == admin.call("/start_hs") == "ok"
    assert whole_firewall(ap) == built
    assert download_limits(ap) == {} and not guest.reaches()


def test_a_device_that_has_left_the_list_is_shut_out_by_the_next_start(site, ap, admin):
    ap.write("/etc/devwhitelist.txt", "")
    admin.call("/stop_hs")
    admin.call("/start_hs")
    assert site.guests[1].http(f"http://{INTERNET}/").status == 302
    assert rules_by_address(ap) == {}


def join_staff_network(new_site, **options):
    site = new_site(guests=0)
    site.ap.uci_set({"wireless.guest0.disabled": 0, **options})
    site.internet.run("iptables", "-I", "INPUT", "-d", SINK, "-j", "DROP")
    site.radius.add_user("ann", "secret")
    site.boot_daemon()
    staff = site.add_guest()
    staff.join(site.ap, port="wlan0-1")
    return site, staff


def test_the_staff_network_passes_without_a_login(new_site):
    site, staff = join_staff_network(new_site)
    assert staff.reaches(timeout=30)
    arrivals, sent = probe(site, staff)
    assert arrivals == sent


def test_an_open_staff_network_sends_nothing_before_login(new_site):
    site, staff = join_staff_network(new_site, **{"wireless.guest0.encryption": "none"})
    assert probe(site, staff)[0] == 0
    staff.log_in("ann", "secret")
    arrivals, sent = probe(site, staff)
    assert arrivals == sent
