"""Someone on the LAN guesses the administrator's password."""

from urllib.parse import urlencode

import pytest

from lab import wait_until
from lab.access_point import ADMIN_PASSWORD
from lab.administrator import Administrator


@pytest.fixture(scope="module")
def site(make_site):
    return make_site(guests=2).boot_daemon(reload=False)


def test_guesses_from_one_address_are_slowed_and_the_administrator_still_gets_in(site):
    guesser, administrator = (Administrator(guest) for guest in site.guests)
    for guess in range(4):
        assert not guesser.log_in(f"guess {guess}")
    assert not guesser.log_in(), "the right password came before the wait had ended"
    assert administrator.log_in()
    wait_until(guesser.log_in, "the end of the wait", timeout=90)


def log_in_from(host, source, password):
    """Whether a login sent from one of the host's addresses was accepted."""
    body = urlencode({"username": "admin", "password": password}).encode()
    head = (
        "POST /login_admin HTTP/1.1\r\nHost: 10.200.1.1\r\nCookie: for_login=yes\r\n"
        f"Content-Type: application/x-www-form-urlencoded\r\nContent-Length: {len(body)}\r\n\r\n"
    )
    with host.socket() as connection:
        connection.settimeout(10)
        connection.bind((source, 0))
        connection.connect(("10.200.1.1", 80))
        connection.sendall(head.encode() + body)
        reply = b""
        while chunk := connection.recv(4096):
            reply += chunk
    return b"sessauth=" in reply


def test_a_station_with_many_addresses_waits_for_all_of_them_and_another_does_not(site):
    guesser, other = site.guests
    addresses = [f"10.200.1.{n}" for n in range(10, 60)]
    for address in addresses:
        guesser.run("ip", "address", "add", f"{address}/18", "dev", "eth0")
    try:
        # Four rounds: three free failures and a fourth for each address, were addresses all that counted.
        for guess in range(4):
            for address in addresses:
                log_in_from(guesser, address, f"guess {guess}")
        assert not any(log_in_from(guesser, address, ADMIN_PASSWORD) for address in (addresses[-1], guesser.address))
        assert Administrator(other).log_in()
    finally:
        for address in addresses:
            guesser.run("ip", "address", "del", f"{address}/18", "dev", "eth0")
    wait_until(Administrator(guesser).log_in, "the end of the wait", timeout=90)
