"""Logins and logouts on a busy hotspot, and the memory that it takes."""

import hashlib
import hmac
import os
import re
import socket
import time

from lab.internet import ADDRESS as INTERNET

from .hotspots import PASSWORD, USER, daemon_pid, hotspot, run_bare, session_rules, side_by_side
from .result import Result, medians

MANY, FEW = 250, 5
ROUNDS = 21

# What the daemon runs for a login, here for an address, a class and filter handles that no session has.
SPARE = "10.200.60.1"
RULES = [f"-t {table} {rule}" for table, rule in session_rules(SPARE)]
CLASS = "dev br-lan parent 1:0 classid 1:0x3c0a"
DOWNLOAD = "dev br-lan parent 1:0 protocol ip prio 1 handle 800::fff u32"
UPLOAD = "dev br-lan parent ffff:0 protocol ip prio 50 handle 800::fff u32"
OPENING = [
    *(f"iptables -w {rule}" for rule in RULES),
    f"tc class add {CLASS} htb rate 2048kbit ceil 2048kbit",
    f"tc filter add {DOWNLOAD} match ip dst {SPARE} flowid 1:0x3c0a",
    f"tc filter add {UPLOAD} match ip src {SPARE} police rate 1024kbit burst 192kbit drop flowid ffff:0x7e68",
]
CLOSING = [
    *(f"iptables -w {rule.replace('-I ', '-D ')}" for rule in RULES),
    f"tc filter del {DOWNLOAD}",
    f"tc class del {CLASS}",
]


def milliseconds(action):
    start = time.perf_counter()
    action()
    return (time.perf_counter() - start) * 1000


def datagram_socket(host):
    udp = host.socket(socket.SOCK_DGRAM)
    udp.settimeout(10)
    return udp


def time_login(site):
    """From the request until the answer has come and a packet of the guest's has reached the internet."""
    with datagram_socket(site.guest) as sender, datagram_socket(site.internet) as receiver:
        receiver.bind((INTERNET, 0))

        def log_in_and_send():
            assert site.guest.log_in(USER, PASSWORD, wait=False).status == 200
            sender.sendto(b"through", receiver.getsockname())
            receiver.recv(16)

        site.guest.log_out()
        return milliseconds(log_in_and_send)


def time_logout(site):
    length = milliseconds(site.guest.log_out)
    assert not site.guest.reaches()
    site.guest.log_in(USER, PASSWORD)
    return length


def access_request(secret):
    """Signed with a Message-Authenticator, as the daemon's are and as the server requires."""
    authenticator = os.urandom(16)
    pad = hashlib.md5(secret.encode() + authenticator).digest()
    hidden = bytes(a ^ b for a, b in zip(PASSWORD.encode().ljust(16, b"\0"), pad))
    attributes = bytes([80, 18]) + bytes(16) + bytes([1, 2 + len(USER)]) + USER.encode() + bytes([2, 18]) + hidden
    request = bytes([1, 0, 0, 20 + len(attributes)]) + authenticator + attributes
    signature = hmac.new(secret.encode(), request, "md5").digest()
    return request[:22] + signature + request[38:]


def time_radius(site):
    request = access_request(site.radius.secret)
    with datagram_socket(site.ap) as client:

        def ask():
            client.sendto(request, (site.radius.address, 1812))
            assert client.recv(4096)[0] == 2, "no Access-Accept"

        return milliseconds(ask)


def time_bare_login(site):
    length = time_radius(site) + run_bare(site.ap, OPENING)
    site.ap.run("tc", "filter", "del", *UPLOAD.split(), check=False)  # not there on a kernel without the policer
    run_bare(site.ap, CLOSING)
    return length


def anonymous_megabytes(ap):
    return int(re.search(r"RssAnon:\s*(\d+)", ap.read(f"/proc/{daemon_pid(ap)}/status"))[1]) / 1024


def measure():
    with side_by_side(hotspot(MANY), hotspot(FEW)) as (busy, quiet):
        login, bare = medians(ROUNDS, lambda: time_login(busy), lambda: time_bare_login(busy))
        among_many, among_few = medians(ROUNDS, lambda: time_logout(busy), lambda: time_logout(quiet))
        (memory,) = medians(3, lambda: anonymous_megabytes(busy.ap))
    return {
        "login_ratio": Result(f"login, {MANY} sessions", "ms", login, bare, "nine commands and RADIUS, bare"),
        "logout_growth": Result(f"logout, {MANY} sessions", "ms", among_many, among_few, f"{FEW} sessions"),
        "anon_rss_mb": Result(f"RssAnon, 17,144 slots, {MANY} sessions", "MB", memory),
    }
