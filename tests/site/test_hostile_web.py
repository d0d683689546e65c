"""One guest does its worst to the web server, and another guest and the watchdog are still served."""

import contextlib
import os

import pytest

from lab import settings, wait_until
from lab.web_client import exchange

GATEWAY = "10.200.0.1"
TLS_RECORD_START = b"\x16\x03\x01\x10\x00"


@pytest.fixture(scope="module")
def site(make_site):
    site = make_site(guests=2, preset="asan")
    site.radius.add_user("ann", "secret")
    return site.boot_daemon()


@pytest.fixture
def intruder(site):
    return site.guests[1]


@pytest.fixture
def open_many(intruder):
    """Opens connections from the intruder, sends the same bytes on each, and keeps them until the test ends."""
    with contextlib.ExitStack() as stack:

        def open_(count, port, data):
            connections = [stack.enter_context(intruder.connect(GATEWAY, port)) for _ in range(count)]
            send_on_each(connections, data)
            return connections

        yield open_


def send_on_each(connections, data):
    """Gives the number that the server has not closed."""
    still_open = 0
    for connection in connections:
        with contextlib.suppress(ConnectionError):
            connection.sendall(data)
            still_open += 1
    return still_open


def descriptors(ap):
    return len(ap.output("ls", f"/proc/{ap.daemon_pids()[0]}/fd").split())


def check_others_are_served(site):
    assert site.ap.http("http://127.0.0.1/").status == 404
    assert site.guest.http("https://www.example/").status == 302
    site.guest.log_in("ann", "secret")
    assert site.guest.log_out().status == 302


def test_idle_and_trickling_connections_are_bounded_and_end(site, ap, open_many):
    before = descriptors(ap)
    connections = open_many(100, 80, b"") + open_many(100, 8082, TLS_RECORD_START)
    connections += open_many(150, 8081, b"GET /") + open_many(
        150, 80, b"POST / HTTP/1.0\r\nContent-Length: 9000\r\n\r\n"
    )

    check_others_are_served(site)
    assert descriptors(ap) < before + 100
    wait_until(lambda: send_on_each(connections, b"x") == 0, "the trickling connections to be closed")
    wait_until(lambda: descriptors(ap) <= before, "their descriptors to be released")


def test_slow_cloud_calls_take_only_a_share_of_the_workers(site, open_many):
    site.cloud.delay = 60
    open_many(20, 80, f"GET /api_get_ad HTTP/1.0\r\nSECRET-KEY: {settings()['PORTAL_API_KEY']}\r\n\r\n".encode())
    # One address holds at most half of the cloud's places, two of the four.
    wait_until(lambda: len(site.cloud.requests) >= 2, "the calls to reach the cloud")

    check_others_are_served(site)
    assert len(site.cloud.requests) < 20, "the others had to wait until the intruder was served"
    site.cloud.delay = 0


def test_nonsense_is_refused_and_the_reply_survives_unread_bytes(site):
    for scheme in ("http", "https"):
        url = f"{scheme}://{GATEWAY}/"
        assert exchange(site.guest, url, os.urandom(1000) + b"\r\n\r\n").status == 400
        assert site.guest.http(url, headers={"Cookie": "x" * 100_000}).status == 413
        assert site.guest.http(url, body=bytes(5_000_000)).status == 302
    assert exchange(site.guest, f"http://{GATEWAY}:8082/", b"GET / HTTP/1.0\r\n\r\n").status is None
    check_others_are_served(site)


def test_a_strict_client_sees_where_a_reply_without_a_length_ends(guest):
    request = "PUT / HTTP/1.0\r\n\r\n"
    done = guest.run("openssl", "s_client", "-quiet", "-connect", f"{GATEWAY}:443", input=request)
    assert done.stdout.endswith("</html>\r\n") and "unexpected eof" not in done.stderr
