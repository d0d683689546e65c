"""What FreeRADIUS receives from the access point, and what its answers and orders do."""

import hashlib
import hmac
import socket
import time
from concurrent.futures import ThreadPoolExecutor

import pytest

from disconnects import EVENT_TIMESTAMP, FRAMED_IP_ADDRESS, DynamicAuthorisation, attributes_of, described
from kernel_state import byte_counters, rules_by_address
from lab import wait_until

USER_NAME, CALLING_STATION_ID, ACCT_SESSION_ID, PROXY_STATE, MESSAGE_AUTHENTICATOR = 1, 31, 44, 33, 80
ACCESS_ACCEPT = 2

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


def test_a_login_times_out_while_both_servers_are_away_and_turns_to_the_second_when_the_first_is(site, ap, guest):
    site.radius.add_user("cat", "secret")
    with site.internet.unreachable(site.radius.address), site.internet.unreachable(site.radius.second_address):
        began = time.monotonic()
        assert guest.log_in("cat", "secret", wait=False).text == "Radius Timeout"
        assert time.monotonic() - began >= 8.25
    assert rules_by_address(ap) == {}
    with site.internet.unreachable(site.radius.address):
        began = time.monotonic()
        guest.log_in("cat", "secret")
        assert time.monotonic() - began < 8.25
    (request,) = site.radius.auth_requests("cat")
    assert request["Packet-Dst-IP-Address"] == site.radius.second_address
    guest.log_out()
    # The second server answered last, and hears what follows.
    assert site.radius.wait_for_accounting("Stop", "cat")["Packet-Dst-IP-Address"] == site.radius.second_address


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


def test_proxy_states_come_back_in_their_order_in_an_ack_and_a_nak(site, ap, guest):
    site.radius.add_user("gus", "secret")
    guest.log_in("gus", "secret")
    orders = DynamicAuthorisation(site, ap)
    states = [(PROXY_STATE, b"the first proxy's"), (PROXY_STATE, b"and the second's")]
    address = [(FRAMED_IP_ADDRESS, socket.inet_aton(guest.address))]
    for expected in ("ACK", "NAK"):
        answer = orders.exchange(orders.request(address + states))
        assert described(answer) == expected
        assert [pair for pair in attributes_of(answer) if pair[0] == PROXY_STATE] == states


@pytest.mark.parametrize("required", [True, False], ids=["required", "not looked for"])
def test_a_login_works_whether_the_server_requires_a_message_authenticator_or_not(site, guest, required):
    site.radius.add_user("hal", "secret")
    site.radius.stop()
    site.radius.start(require_message_authenticator=required)
    try:
        guest.log_in("hal", "secret")
        guest.log_out()
        site.radius.wait_for_accounting("Stop", "hal", count=len(site.radius.auth_requests("hal")))
    finally:
        site.radius.stop()
        site.radius.start()


def message_authenticator(packet, authenticator, key):
    """HMAC-MD5 over the packet with `authenticator` in its header and its Message-Authenticator zeroed."""
    at = packet.index(bytes([MESSAGE_AUTHENTICATOR, 18]), 20) + 2
    zeroed = packet[:4] + authenticator + packet[20:at] + bytes(16) + packet[at + 16 :]
    return hmac.new(key, zeroed, "md5").digest()


def access_accept(request, secret, key):
    """An Access-Accept to `request` that the secret signs, with a Message-Authenticator made with `key`."""
    header = bytes([ACCESS_ACCEPT, request[1], 0, 38])
    unsigned = header + bytes(16) + bytes([MESSAGE_AUTHENTICATOR, 18]) + bytes(16)
    body = bytes([MESSAGE_AUTHENTICATOR, 18]) + message_authenticator(unsigned, request[4:20], key)
    return header + hashlib.md5(header + request[4:20] + body + secret).digest() + body


def test_an_accept_with_a_wrong_message_authenticator_logs_nobody_in(site, ap, guest):
    """Whoever sees a login can forge an answer that its authenticator alone would let pass (CVE-2024-3596)."""
    secret = site.radius.secret.encode()
    site.radius.stop()
    try:
        with site.internet.socket(socket.SOCK_DGRAM) as server:
            server.bind((site.radius.address, 1812))
            for key, admitted in ((b"not the secret", False), (secret, True)):
                server.setblocking(False)
                while True:  # the last login's datagrams sent again
                    try:
                        server.recv(4096)
                    except BlockingIOError:
                        break
                server.settimeout(10)
                with ThreadPoolExecutor(1) as pool:
                    login = pool.submit(guest.log_in, "ivy", "secret", wait=False)
                    request, sender = server.recvfrom(4096)
                    assert request[20:22] == bytes([MESSAGE_AUTHENTICATOR, 18])
                    assert request[22:38] == message_authenticator(request, request[4:20], secret)
                    server.sendto(access_accept(request, secret, key), sender)
                    answer = login.result().text
                assert (answer != "Radius Timeout", bool(rules_by_address(ap))) == (admitted, admitted)
        guest.log_out()
    finally:
        site.radius.start()
