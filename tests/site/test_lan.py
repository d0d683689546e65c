"""The LAN's addresses and names: a lease for every device, no name that a guest picks, a size that follows memory."""

import ipaddress

import pytest

from lab import settings, wait_until
from lab.build import LAB
from lab.guest import DHCP_CLIENT

STATIONS = 1100

# A DHCP client for many stations at once: each of `count` hardware addresses asks for a lease, one after the other,
# with the broadcast flag so that the answers reach this computer whatever the address. Prints how many got one.
CYCLING_CLIENT = r"""
import select, socket, struct, sys, time

count, misses_allowed = int(sys.argv[1]), 10

def checksum(data):
    total = sum(struct.unpack(f"!{len(data) // 2}H", data))
    while total >> 16:
        total = (total & 0xFFFF) + (total >> 16)
    return ~total & 0xFFFF

def frame(mac, message):
    datagram = struct.pack("!HHHH", 68, 67, 8 + len(message), 0) + message
    header = struct.pack("!BBHHHBBH4s4s", 0x45, 0, 20 + len(datagram), 0, 0, 64, 17, 0, bytes(4), b"\xff" * 4)
    header = header[:10] + struct.pack("!H", checksum(header)) + header[12:]
    return b"\xff" * 6 + mac + b"\x08\x00" + header + datagram

def request(mac, xid, kind, options=b""):
    fixed = struct.pack("!BBBBIHH16s16s64s128s", 1, 1, 6, 0, xid, 0, 0x8000, bytes(16), mac, b"", b"")
    return fixed + b"\x63\x82\x53\x63" + bytes([53, 1, kind]) + options + b"\xff"

def answer(link, xid, deadline):
    while (left := deadline - time.monotonic()) > 0 and select.select([link], [], [], left)[0]:
        packet = link.recv(4096)
        message = packet[14 + (packet[14] & 15) * 4 + 8:]
        if packet[23] != 17 or len(message) < 240 or struct.unpack("!I", message[4:8])[0] != xid:
            continue
        options, found = message[240:], {}
        while options and options[0] != 255:
            if options[0] == 0:
                options = options[1:]
                continue
            found[options[0]], options = options[2 : 2 + options[1]], options[2 + options[1] :]
        return found.get(53, b"\0")[0], message[16:20], found.get(54, b"")
    return None, None, None

leased = misses = 0
with socket.socket(socket.AF_PACKET, socket.SOCK_RAW, socket.htons(0x0800)) as link:
    link.bind(("eth0", 0))
    for n in range(count):
        mac, xid = bytes([2, 0x5e, 0x10, n >> 16 & 255, n >> 8 & 255, n & 255]), 0x10000 + n
        link.send(frame(mac, request(mac, xid, 1)))
        kind, offered, server = answer(link, xid, time.monotonic() + 2)
        if kind == 2:
            link.send(frame(mac, request(mac, xid, 3, bytes([50, 4]) + offered + bytes([54, 4]) + server)))
            kind = answer(link, xid, time.monotonic() + 2)[0]
        leased += kind == 5
        misses = 0 if kind == 5 else misses + 1
        if misses == misses_allowed:
            break
print(leased)
"""


@pytest.fixture(scope="module")
def site(make_site):
    return make_site(guests=2).boot_daemon()


def ask(guest, name):
    return guest.output("dig", "+short", "@10.200.0.1", name).split()


# With 24-hour leases the DHCP server's own bound of 1,000 is one busy day, or one guest who cycles its hardware
# address for a minute.
def test_every_station_of_a_busy_day_gets_a_lease(site, guest):
    assert int(guest.python(CYCLING_CLIENT, STATIONS, timeout=300)) == STATIONS


# "wpad" would make the guest every other guest's web proxy.
@pytest.mark.parametrize("option", [["-x", "hostname:wpad"], ["-F", "login"]])
def test_a_name_that_a_guest_gives_resolves_for_nobody(site, option):
    namer, other = site.guests
    script = ["-s", LAB / "base/usr/lib/lab/dhcp-event"]
    namer.run("env", "RESOLVERS=/etc/resolv.conf", *DHCP_CLIENT, *script, *option)
    name = option[1].split(":")[-1]
    for asked in (name, f"{name}.lan"):
        assert ask(other, asked) == [], asked
    assert ask(other, settings()["LOCAL_PORTAL_HOST"]) == ["10.200.0.1"]


def test_a_small_board_resizes_its_lan_and_logs_a_guest_in_without_a_reboot(new_site):
    site = new_site(memory=64)
    ap, guest = site.ap, site.guest
    ap.configure(is_service=0)
    site.boot_base()
    assert ap.start_daemon(wait=False).wait(120) == 0
    assert ap.logged(r": service network restart$")
    assert not ap.logged("restart failed")
    # Its next start is the watchdog's, whose checks find the uplink back.
    wait_until(lambda: ap.wan_address, "the uplink's lease")
    ap.start_daemon()

    assert "inet 10.200.0.1/22 " in ap.output("ip", "-4", "address", "show", "br-lan")
    guest.renew()
    assert ipaddress.ip_address(guest.address) in ipaddress.ip_network("10.200.0.0/22")
    assert f"inet {guest.address}/22 " in guest.output("ip", "-4", "address", "show", "eth0")
    site.radius.add_user("ann", "secret")
    guest.log_in("ann", "secret")
