"""Sessions that end here for news of their address or their station, rather than by a limit or their guest."""

import socket

import pytest

from kernel_state import rules_by_address
from lab import holds_for, wait_until
from lab.peerlink import messages
from lab.peerlink.client import Peer

PEER_LINK_PORT = 4445
GATEWAY = "10.200.0.1"

# Sent from any station on the LAN, it frees a lease of the address and MAC address in its arguments.
DHCPRELEASE = r"""
import socket, sys
address, mac = socket.inet_aton(sys.argv[1]), bytes.fromhex(sys.argv[2].replace(":", ""))
packet = bytes([1, 1, 6, 0]) + b"kelv" + bytes(4) + address + bytes(12) + mac + bytes(10 + 64 + 128)
options = [53, 1, 7, 54, 4, *socket.inet_aton(sys.argv[3]), 61, 7, 1, *mac, 255]
udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
udp.bind(("", 68))
udp.sendto(packet + bytes([99, 130, 83, 99, *options]), (sys.argv[3], 67))
"""


@pytest.fixture(scope="module")
def site(make_site):
    site = make_site(guests=2)
    site.radius.add_user("owner", "secret")
    return site.boot_daemon()


def release(sender, guest, ap):
    sender.python(DHCPRELEASE, guest.address, guest.mac, GATEWAY)
    wait_until(lambda: f" {guest.address} " not in ap.read("/tmp/dhcp.leases"), "the lease to go")


def test_a_session_ends_with_its_stop_when_dhcp_gives_its_address_to_another_station(site, ap):
    owner, taker = site.guests
    owner.log_in("owner", "secret")
    owner.renew()
    assert holds_for(owner.reaches, 3) and site.radius.accounting("Stop", "owner") == []

    # Out of peer mode too, a forged release is all that it takes to move the address.
    for guest in (owner, taker):
        release(taker, guest, ap)
    taker.renew(owner.address)
    assert taker.address == owner.address
    stop = site.radius.wait_for_accounting("Stop", "owner")
    assert stop["Acct-Terminate-Cause"] == "Host-Request" and stop["Framed-IP-Address"] == owner.address
    wait_until(lambda: rules_by_address(ap) == {}, "the rules to go")
    assert ap.read("/tmp/backup_users.txt") == ""


def user_active(user, guest, handover):
    fields = {53: user, 54: guest.address, 55: messages.mac_text(guest.mac), 56: "", 57: "", 60: 0, 61: 0, 62: "N/A"}
    return messages.build(messages.USER_ACTIVE, {**fields, 65: "192.168.77.99", 66: handover})


def test_a_session_that_the_group_reports_active_elsewhere_ends_here_with_its_stop(new_site):
    site = new_site(guests=2)
    site.ap.configure(master_slave=1)
    site.boot_daemon()
    ap, (roamer, stranger) = site.ap, site.guests
    wait_until(lambda: ap.listens(PEER_LINK_PORT, "udp"), "the peer link's server", timeout=180)
    site.radius.add_user("roamer", "secret")
    roamer.log_in("roamer", "secret")

    with site.internet.socket(socket.SOCK_DGRAM) as udp:
        peer = Peer(udp, (ap.wan_address, PEER_LINK_PORT), timeout=300)
        assert peer.connect()
        # A station that is not here is only held, and costs nobody here a session.
        peer.send(user_active("stranger", stranger, 0))
        assert holds_for(roamer.reaches, 3) and site.radius.accounting("Stop", "roamer") == []
        peer.send(user_active("roamer", roamer, 0))
        stop = site.radius.wait_for_accounting("Stop", "roamer")
        peer.disconnect()

    assert stop["Acct-Terminate-Cause"] == "Host-Request" and stop["Acct-Output-Octets"] > 0
    wait_until(lambda: not roamer.reaches(), "the roamer to be shut out")
    assert ap.read("/tmp/backup_users.txt") == ""
