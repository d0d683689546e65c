"""What FreeRADIUS receives from the access point, and what its answers and orders do."""

import hashlib
import itertools
import socket
import time

import pytest

from kernel_state import byte_counters, rules_by_address
from lab import wait_until

USER_NAME, FRAMED_IP_ADDRESS, CALLING_STATION_ID, ACCT_SESSION_ID, EVENT_TIMESTAMP, ERROR_CAUSE = 1, 8, 31, 44, 55, 101
DISCONNECT_REQUEST, DISCONNECT_ACK, DISCONNECT_NAK = 40, 41, 42

COUNTERS = [
    "Acct-Input-Octets",
    "Acct-Output-Octets",
    "Acct-Input-Gigawords",
    "Acct-Output-Gigawords",
    "Acct-Session-Time",
]


def identity(ap, guest):
    """In the order of a session's accounting requests."""
    own_mac = ap.mac.upper().replace(":", "-")
    return {
        "Calling-Station-Id": guest.mac.upper().replace(":", "-"),
        "Called-Station-Id": own_mac,
        "NAS-Port-Type": "Wireless-802.11",
        "NAS-Port-Id": "br-lan",
        "NAS-IP-Address": "10.200.0.1",
        "NAS-Identifier": own_mac,
        "Framed-IP-Address": guest.address,
        "Mikrotik-Host-IP": guest.address,
    }


def sent(record):
    """The attributes that the server did not add itself, in their order."""
    return [name for name in record if not name.startswith("Packet-") and "Timestamp" not in name]


def test_the_daemon_announces_its_start_once(site, ap, guest):
    record = site.radius.wait_for_accounting("Accounting-On")
    assert sent(record) == ["Acct-Status-Type", "NAS-Identifier", "Acct-Delay-Time", "NAS-IP-Address"]
    assert record["NAS-Identifier"] == identity(ap, guest)["NAS-Identifier"]
    assert len(site.radius.accounting("Accounting-On")) == 1


def test_a_session_leaves_its_request_its_start_and_its_stop(site, ap, guest):
    password = "more than two blocks of sixteen octets"
    site.radius.add_user("ann", password)
    guest.log_in("ann", password)
    guest.log_out()

    (request,) = site.radius.auth_requests("ann")
    start, stop = (site.radius.wait_for_accounting(status, "ann") for status in ("Start", "Stop"))
    who = identity(ap, guest)
    for record in (request, start, stop):
        assert {name: record[name] for name in who} == who
    assert sent(start) == ["Acct-Status-Type", "Acct-Session-Id", "User-Name", *who, *COUNTERS]
    assert sent(stop) == ["Acct-Status-Type", "Acct-Terminate-Cause", "Acct-Session-Id", "User-Name", *who, *COUNTERS]
    assert [start[name] for name in COUNTERS] == [0] * len(COUNTERS)
    assert stop["Acct-Terminate-Cause"] == "User-Request"
    assert stop["Acct-Session-Id"] == start["Acct-Session-Id"] and len(stop["Acct-Session-Id"]) == 14


def test_a_rejected_guest_gets_no_session(site, ap, guest):
    site.radius.add_user("bob", "secret")
    assert guest.log_in("bob", "wrong", wait=False).status == 302
    assert rules_by_address(ap) == {} and site.radius.accounting(user="bob") == []


def test_a_login_times_out_while_the_server_is_away_and_works_when_it_is_back(site, ap, guest):
    site.radius.add_user("cat", "secret")
    with site.internet.unreachable(site.radius.address):
        began = time.monotonic()
        assert guest.log_in("cat", "secret", wait=False).text == "Radius Timeout"
        assert time.monotonic() - began >= 8.25
    assert rules_by_address(ap) == {}
    guest.log_in("cat", "secret")
    guest.log_out()


def test_a_disconnect_ends_the_session_with_the_kernels_byte_counts(site, ap, guest):
    site.radius.add_user("dan", "secret")
    guest.log_in("dan", "secret")
    guest.http("http://198.51.100.1/bytes/3000000", body=bytes(200_000))
    wait_until(lambda: not guest.output("ss -Htn state connected exclude time-wait"), "the connections to close")
    uploaded, downloaded = byte_counters(ap, guest.address)
    assert uploaded > 200_000 and downloaded > 3_000_000

    order = {"Framed-IP-Address": guest.address}
    assert site.radius.radclient(ap, "disconnect", order, timeout=30) == {"Packet-Type": "Disconnect-ACK"}
    assert rules_by_address(ap) == {} and not guest.reaches()
    stop = site.radius.wait_for_accounting("Stop", "dan")
    assert sent(stop)[:4] == ["Acct-Session-Id", "Acct-Status-Type", "Acct-Terminate-Cause", "User-Name"]
    assert stop["Acct-Terminate-Cause"] == "Admin-Reset"
    assert (stop["Acct-Input-Octets"], stop["Acct-Output-Octets"]) == (uploaded, downloaded)
    assert site.radius.radclient(ap, "disconnect", order, timeout=30) == {"Packet-Type": "Disconnect-NAK"}


@pytest.mark.parametrize(
    "kind, addressed, options, answer",
    [
        ("disconnect", False, {"timeout": 30}, {"Packet-Type": "Disconnect-NAK"}),
        ("coa", True, {"timeout": 30}, {"Packet-Type": "CoA-NAK", "Error-Cause": "Unsupported-Extension"}),
        ("disconnect", True, {"timeout": 2, "secret": "guessed"}, None),
        ("disconnect", True, {"timeout": 2, "source": "198.51.100.1"}, None),
    ],
    ids=["no address", "change of authorisation", "wrong secret", "stranger"],
)
def test_other_orders_leave_the_session_alone(site, ap, guest, kind, addressed, options, answer):
    site.radius.add_user("eve", "secret")
    guest.log_in("eve", "secret")
    order = {"User-Name": "eve", **({"Framed-IP-Address": guest.address} if addressed else {})}
    assert site.radius.radclient(ap, kind, order, **options) == answer
    assert guest.reaches(timeout=30)
    guest.log_out()


class DynamicAuthorisation:
    """Signed Disconnect-Requests of the test's own, from the first server's address, and their answers."""

    def __init__(self, site, ap):
        self.socket = site.internet.socket(socket.SOCK_DGRAM)
        self.socket.bind((site.radius.address, 0))
        self.socket.settimeout(3)
        self.destination = (ap.wan_address, 3799)
        self.secret = site.radius.secret.encode()
        self.identifiers = itertools.count()

    def request(self, attributes):
        """A new request. `attributes` maps type numbers to values: bytes, or ints of four octets."""
        body = b""
        for kind, value in attributes.items():
            value = value.to_bytes(4, "big") if isinstance(value, int) else value
            body += bytes([kind, len(value) + 2]) + value
        header = bytes([DISCONNECT_REQUEST, next(self.identifiers) % 256]) + (20 + len(body)).to_bytes(2, "big")
        return header + hashlib.md5(header + bytes(16) + body + self.secret).digest() + body

    def exchange(self, request):
        """The answer's bytes, or None when none comes."""
        self.socket.sendto(request, self.destination)
        try:
            return self.socket.recv(4096)
        except TimeoutError:
            return None


def described(answer):
    """ "ACK", "NAK", or "NAK 503" with its Error-Cause."""
    if answer is None:
        return None
    text = {DISCONNECT_ACK: "ACK", DISCONNECT_NAK: "NAK"}[answer[0]]
    position = 20
    while position < len(answer):
        kind, length = answer[position], answer[position + 1]
        if kind == ERROR_CAUSE:
            text += f" {int.from_bytes(answer[position + 2 : position + length], 'big')}"
        position += length
    return text


def test_a_disconnect_must_fit_the_session_and_a_recorded_one_ends_no_later_session(site, ap, guest):
    site.radius.add_user("fay", "secret")
    guest.log_in("fay", "secret")
    start = site.radius.wait_for_accounting("Start", "fay")
    orders = DynamicAuthorisation(site, ap)
    address = {FRAMED_IP_ADDRESS: socket.inet_aton(guest.address)}
    strangers = [
        {USER_NAME: b"eve"},
        {ACCT_SESSION_ID: b" 1010126000000"},
        {CALLING_STATION_ID: b"02-00-00-00-00-99"},
        {USER_NAME: b"fay", CALLING_STATION_ID: guest.mac.encode(), ACCT_SESSION_ID: b"x"},
    ]
    for naming in strangers:
        assert described(orders.exchange(orders.request({**address, **naming}))) == "NAK 503"
    assert guest.reaches()

    naming = {
        USER_NAME: b"fay",
        CALLING_STATION_ID: guest.mac.encode(),
        ACCT_SESSION_ID: start["Acct-Session-Id"].encode(),
    }
    recorded = orders.request({**address, **naming})
    first_answer = orders.exchange(recorded)
    assert described(first_answer) == "ACK"
    assert site.radius.wait_for_accounting("Stop", "fay")["Acct-Terminate-Cause"] == "Admin-Reset"
    wait_until(lambda: not guest.reaches(timeout=1), "the guest to be shut out")

    guest.log_in("fay", "secret")
    assert orders.exchange(recorded) == first_answer
    stale = orders.request({**address, EVENT_TIMESTAMP: int(time.time()) - 400})
    assert orders.exchange(stale) is None
    assert guest.reaches() and len(site.radius.accounting("Stop", "fay")) == 1
    current = orders.request({**address, EVENT_TIMESTAMP: int(time.time())})
    assert described(orders.exchange(current)) == "ACK"
    site.radius.wait_for_accounting("Stop", "fay", count=2)
