"""What a guest gets right after the login, over connections that it opened before."""

import contextlib

import pytest
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from lab import wait_until
from lab.browser import DRIVER_PORT, chromium, devtools
from lab.services import GREETING

SITE = "http://www.example/"


@pytest.fixture(scope="module")
def site(make_site):
    site = make_site()
    site.radius.add_user("ann", "secret")
    return site.boot_daemon()


@pytest.fixture
def guest(site):
    yield site.guest
    site.guest.log_out()


def answer(connection, request):
    connection.sendall(request)
    chunks = []
    with contextlib.suppress(ConnectionResetError):
        while chunk := connection.recv(65536):
            chunks.append(chunk)
    return b"".join(chunks)


def test_a_connection_from_before_the_login_sends_the_browser_anew(guest):
    # The address translation of a connection is fixed when it opens: these still lead to the gateway.
    early = {host: guest.connect(host, 80) for host in ("www.example", "10.200.0.1", "1.0.0.0")}
    guest.log_in("ann", "secret")
    with early["www.example"] as connection:
        request = b"POST /a%20b/%25/x%2fy?c=d%20e&f=%22 HTTP/1.1\r\nHost: WWW.example:80\r\nContent-Length: 1\r\n\r\nx"
        assert answer(connection, request) == (
            b"HTTP/1.0 307 Temporary Redirect\r\nConnection: close\r\n"
            b"Location: http://WWW.example:80/a%20b/%25/x%2fy?c=d%20e&f=%22\r\n"
            b"Cache-Control: no-store\r\nContent-Length: 0\r\n\r\n"
        )
    assert guest.http(SITE).body == GREETING
    # Our own names are served as before, and the logout address still logs out.
    with early["10.200.0.1"] as connection:
        assert b"<title>Hotspot</title>" in answer(connection, b"GET / HTTP/1.1\r\nHost: 10.200.0.1\r\n\r\n")
    with early["1.0.0.0"] as connection:
        assert b" 302 " in answer(connection, b"GET /logout HTTP/1.1\r\nHost: 1.0.0.0\r\n\r\n")
    wait_until(lambda: not guest.reaches(), "the guest to be shut out")


def test_after_the_login_the_browser_gets_the_site(guest):
    # Chromium opens connections ahead of need, and took the page over one from before the login in every try.
    for _ in range(3):
        with chromium(guest) as driver:
            devtools(driver, "Security.setIgnoreCertificateErrors", ignore=True)  # the lab's are self-made
            driver.get(SITE)
            wait_until(lambda: driver.title == "Lab login portal", "the portal's page")
            driver.find_element(By.NAME, "username").send_keys("ann")
            driver.find_element(By.NAME, "password").send_keys("secret", Keys.ENTER)
            loaded = "return document.readyState == 'complete'"
            wait_until(lambda: driver.current_url == SITE and driver.execute_script(loaded), "the way on to the site")
            assert driver.find_element(By.TAG_NAME, "body").text == GREETING.decode().strip()
        guest.log_out()
        wait_until(lambda: not guest.listens(DRIVER_PORT), "the last browser's driver to end")
