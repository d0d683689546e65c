"""Who gets through the captive firewall, and what the kernel holds when the hotspot is on and off."""

import socket

import pytest

from kernel_state import DEVICE_RULES, GUEST_RULES, download_limits, rules_by_address, whole_firewall
from lab import settings
from lab.internet import ADDRESS as INTERNET

LISTED = "198.51.100.77"
FIXED_DEVICE = "10.200.0.200"
ECHO_PORT = 7777


@pytest.fixture(scope="module")
def site(make_site):
    site = make_site(guests=2)
    site.ap.write("/etc/whitelist.txt", f"{site.ap.read('/etc/whitelist.txt')}{LISTED}\n")
    site.ap.write(
        "/etc/devwhitelist.txt", f"# devices\n{site.guests[1].mac.replace(':', '').upper()}\n{FIXED_DEVICE}\n"
    )
    site.radius.add_user("ann", "secret", {"Mikrotik-Rate-Limit": "8M/9M"})
    site.boot_base()
    site.base_forwarding = site.ap.rules("filter", "FORWARD")[1:]
    site.ap.start_daemon(reload=False)
    return site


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
