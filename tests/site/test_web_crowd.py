"""Crowds at the web server: a guest's many HTTPS connections, strangers' stalled heads, and a cloud that is out."""

import contextlib
import ipaddress
import ssl
from concurrent.futures import ThreadPoolExecutor

import pytest

from lab import holds_for, settings, wait_until

GATEWAY = "10.200.0.1"
FIRST_STRANGER = ipaddress.IPv4Address("10.200.50.1")
HALF_HEAD = b"GET / HTTP/1.1\r\nHost: 10.200.0.1\r\n"
AD_REQUEST = f"GET /api_get_ad HTTP/1.0\r\nSECRET-KEY: {settings()['PORTAL_API_KEY']}\r\n\r\n".encode()
SYN_SENT = "02"


@pytest.fixture(scope="module")
def site(make_site):
    site = make_site(guests=3, preset="asan")
    site.radius.add_user("ann", "secret")
    return site.boot_daemon()


@pytest.fixture(scope="module")
def strangers(site):
    """Addresses of one more guest, each as if it were a guest of its own."""
    host = site.guests[2]
    addresses = [str(FIRST_STRANGER + n) for n in range(130)]
    host.run("ip", "-batch", "-", input="".join(f"address add {address}/18 dev eth0\n" for address in addresses))
    return host, addresses


@pytest.fixture
def connections():
    with contextlib.ExitStack() as stack:

        def open_(host, source, port, data):
            connection = stack.enter_context(host.socket())
            connection.settimeout(30)
            connection.bind((source, 0))
            connection.connect((GATEWAY, port))
            connection.sendall(data)
            return connection

        yield open_


def answered(guest):
    """Whether one request over HTTPS, as a browser makes it, gets a reply before the server closes."""
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    try:
        with context.wrap_socket(guest.connect(GATEWAY, 443), server_hostname="www.example") as connection:
            connection.sendall(b"GET / HTTP/1.1\r\nHost: www.example\r\nConnection: close\r\n\r\n")
            return connection.recv(100).startswith(b"HTTP/1.")
    except OSError:
        return False


def unanswered(guest, parallel, count):
    """How many of `count` requests, `parallel` at a time, are closed without a reply."""
    with ThreadPoolExecutor(parallel) as pool:
        return list(pool.map(lambda _: answered(guest), range(count))).count(False)


def test_a_guest_at_its_limit_of_connections_is_served_every_handshake(guest):
    assert unanswered(guest, 64, 1000) == 0


def test_strangers_stalled_heads_make_way_for_a_browsers_connections(guest, strangers, connections):
    host, addresses = strangers
    for address in addresses[:128]:
        for _ in range(2):
            connections(host, address, 80, HALF_HEAD)
    assert unanswered(guest, 6, 300) == 0


def cloud_calls_under_way(ap, cloud):
    """The daemon's connections that wait for the cloud to answer their first packet."""
    far_end = "".join(f"{int(part):02X}" for part in reversed(cloud.address.split(".")))
    lines = ap.read("/proc/net/tcp").splitlines()[1:]
    return sum(fields[2].startswith(far_end) and fields[3] == SYN_SENT for fields in map(str.split, lines))


def test_an_unreachable_cloud_holds_only_half_of_the_workers(site, strangers, connections):
    host, addresses = strangers
    with site.internet.unreachable(site.cloud.address):
        for address in addresses[-6:]:
            for _ in range(4):
                connections(host, address, 80, AD_REQUEST)
        wait_until(lambda: cloud_calls_under_way(site.ap, site.cloud) >= 4, "calls to wait for the cloud")
        assert site.guest.log_in("ann", "secret", wait=False).status == 200
        assert holds_for(lambda: cloud_calls_under_way(site.ap, site.cloud) <= 4, 3)
    assert site.guest.log_out().status == 302


def test_one_address_leaves_another_guest_a_place_with_the_cloud(site, strangers, connections):
    host, addresses = strangers
    wait_until(lambda: cloud_calls_under_way(site.ap, site.cloud) == 0, "earlier calls to the cloud to end")
    with site.internet.unreachable(site.cloud.address):
        for _ in range(4):
            connections(host, addresses[0], 80, AD_REQUEST)
        wait_until(lambda: cloud_calls_under_way(site.ap, site.cloud) >= 2, "one address's calls to the cloud")
        assert holds_for(lambda: cloud_calls_under_way(site.ap, site.cloud) == 2, 2)
        connections(host, addresses[1], 80, AD_REQUEST)
        wait_until(lambda: cloud_calls_under_way(site.ap, site.cloud) == 3, "another guest's call to the cloud")
