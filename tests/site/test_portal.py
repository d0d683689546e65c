"""What a guest sees of the web server: the redirect, the login, the status page and the files."""

import re
import time
from concurrent.futures import ThreadPoolExecutor
from urllib.parse import quote

import pytest

from lab import settings

WRONG_CREDENTIALS = "Wrong username or password, or expired account, or quota"


@pytest.fixture(scope="module")
def site(make_site):
    site = make_site(guests=2, preset="asan")
    site.ap.write("/etc/devwhitelist.txt", site.guests[1].mac + "\n")
    site.radius.add_user("ann", "secret")
    return site.boot_daemon()


@pytest.fixture
def guest(site):
    yield site.guest
    site.guest.log_out()


def dashed(mac):
    return mac.upper().replace(":", "-")


def redirect(guest, host, mac=None, error=""):
    """The whole of the reply that sends a guest to the portal."""
    portal = settings()["PORTAL_URL"]
    values = {
        "identity": dashed(guest.site.ap.mac),
        "hostname": "10.200.0.1",
        "server-name": "server1",
        "interface-name": "br-lan",
        "login-by": "",
        "mac": mac or guest.mac,
        "ip": guest.address,
        "username": "",
        "link-login": "radiusauth",
        "link-orig": host,
        "error": error,
        "chap-id": "",
        "chap-challenge": "",
        "link-login-only": f"https://{settings()['LOCAL_PORTAL_HOST']}/linkloginonly",
        "link-orig-esc": "",
        "mac-esc": "",
        "link-logout": "http://1.0.0.0/logoff",
    }
    lines = [
        "<html>",
        "<head><title>...</title></head>",
        "<body>",
        "<center>Redirecting... Click Continue if nothing happens<br>",
        f'<form name="redirect" action="{portal}" method="post">',
        *(f'<input type="hidden" name="{name}" value="{value}">' for name, value in values.items()),
        '<input type="submit" value="continue">',
        "</form>",
        '<script language="JavaScript">',
        "<!--",
        "   document.redirect.submit();",
        "//-->",
        "</script></center>",
        "</body>",
        "</html>",
    ]
    body = "".join(f"{line}\r\n" for line in lines)
    query = "&".join(f"{name}={quote(value, safe=':/,')}" for name, value in values.items())
    return (
        "HTTP/1.0 302 Moved Temporarily \r\nConnection: close\r\nExpires: Fri, 01 Jan 1971 00:00:00 GMT\r\n"
        f"Location: {portal}?{query}\r\nContent-Type: text/html\r\nPragma: no-cache\r\n"
        f"Cache-Control: no-cache, must-revalidate\r\nContent-Length: {len(body)}\r\n\r\n{body}"
    ).encode()


def rows(page):
    return dict(re.findall(r"<th>(.*?)&nbsp;</th><td>&nbsp;(.*?)</td>", page.text))


def test_a_newcomer_is_sent_to_the_portal(guest):
    for scheme in ("http", "https"):
        assert guest.http(f"{scheme}://www.example/news?page=2").raw == redirect(guest, "www.example")
    long_name = "connectivity-check.www.example"
    assert guest.http("http://www.example/", headers={"Host": long_name}).raw == redirect(guest, long_name)
    assert guest.http("http://10.200.0.1/", form={"a": 1}, headers={"Host": None}).raw == redirect(guest, "")
    assert guest.http("http://10.200.0.1/linkloginonly?username=ann").raw == redirect(guest, "10.200.0.1")

    assert guest.http("http://www.example/api_get_logged").json()["Success"]
    assert guest.http("http://www.example/", headers={"Host": "10.200.1.1"}).headers["location"] == "/login.htm"
    assert guest.http("http://www.example/app.json").raw == b""
    assert guest.http("http://www.example/", method="PUT").status == 404


def test_login_status_and_logout(site, guest):
    limits = {"Mikrotik-Rate-Limit": "512k/1M", "Session-Timeout": 90061, "Mikrotik-Total-Limit": 100 << 20}
    site.radius.add_user("<b>ob", "p&ss word", limits)
    login_url = guest.http("http://www.example/").location_query["link-login-only"]

    result = guest.http(login_url, form={"username": "<b>ob", "password": "p&ss word", "dst": "http://a.example/?b&c"})
    assert result.head == b"HTTP/1.0 200 OK \r\nContent-Type: text/html\r\nPragma: no-cache"
    assert 'content="0;URL=http://a.example/?b&amp;c"' in result.text
    assert rows(result) == {
        "Account": "&lt;b&gt;ob",
        "Time": "1.01:01:01",
        "Download Limit Speed": "1mbit",
        "Upload Limit Speed": "512kbit",
        "Quota": "100 MB",
        "Total Downloaded": "0 MB",
        "Total Uploaded": "0 MB",
    }
    assert guest.reaches(), "the browser follows the page at once"

    status = guest.http("http://1.0.0.0/")
    assert status.head.decode().endswith(f"\r\nIp: {guest.address}\r\nMAC: {dashed(guest.mac)}\r\nIs-HTTPS: 1")
    assert rows(status).items() >= {"Download": "1mbit", "Upload": "512kbit", "Bandwidth": "100 MB"}.items()
    assert 'action="http://1.0.0.0/logout" method="post"' in status.text
    assert "<title>Hotspot</title>" in guest.http("http://10.200.0.1/logout").text, "port 80 logs nobody out"

    assert guest.http("http://1.0.0.0/logout", body=b"").raw == redirect(guest, "1.0.0.0")
    assert not guest.reaches()


def test_a_login_may_come_as_a_query_and_the_logout_over_https(guest):
    result = guest.http("https://10.200.0.1/linkloginonly", query={"username": "ann", "password": "secret"})
    assert rows(result).items() >= {"Time": "UNLIMITED", "Quota": "UNLIMITED"}.items()
    assert guest.http("https://1.0.0.0/logout").raw == redirect(guest, "1.0.0.0")


def test_wrong_credentials_lead_back_to_the_portal(site, guest):
    refusal = redirect(guest, "10.200.0.1", guest.mac.upper(), WRONG_CREDENTIALS)
    assert guest.log_in("ann", "wrong", wait=False).raw == refusal

    asked = len(site.radius.auth_requests())
    assert guest.log_in("ann\n", "secret", wait=False).raw == refusal
    assert guest.log_in("a" * 100, "secret", wait=False).raw == redirect(guest, "10.200.0.1")
    assert len(site.radius.auth_requests()) == asked
    assert not guest.reaches()


def test_a_silent_radius_server_is_reported(site, guest):
    with site.internet.unreachable(site.radius.address), site.internet.unreachable(site.radius.second_address):
        assert guest.log_in("ann", "secret", wait=False).raw == (
            b"HTTP/1.1 200 OK \r\nContent-Type: text/html\r\nConnection: close\r\nContent-Length: 14\r\n\r\n"
            b"Radius Timeout"
        )
    assert not guest.reaches()


def test_a_login_whose_first_request_is_lost_is_let_in_by_the_next(site, guest):
    asked = len(site.radius.auth_requests("ann"))
    with ThreadPoolExecutor(1) as pool:
        with site.internet.unreachable(site.radius.address), site.internet.unreachable(site.radius.second_address):
            login = pool.submit(guest.log_in, "ann", "secret", wait=False)
            time.sleep(1)
        assert rows(login.result()).items() >= {"Time": "UNLIMITED", "Quota": "UNLIMITED"}.items()
    assert len(site.radius.auth_requests("ann")) == asked + 1
    guest.log_out()


def test_an_address_without_a_slot_cannot_log_in(ap, guest):
    leased = guest.address
    ap.run("ip route add 10.200.64.0/24 dev br-lan")
    guest.run("ip -4 address flush dev eth0 && ip address add 10.200.64.5/17 dev eth0")
    error = guest.log_in("ann", "secret", wait=False).location_query["error"]
    guest.take_address(leased)
    assert error == "Unexpected error"


def test_a_whitelisted_device_is_admitted_at_each_new_address(site, ap):
    device = site.guests[1]
    for address in ("10.200.2.77", "10.200.2.78"):
        device.run(f"ip address flush eth0; ip address add {address}/18 dev eth0; ip route add default via 10.200.0.1")
        page = device.http("http://198.51.100.1/")
        assert "window.close()" in page.text and page.headers["content-length"] == "133"
        assert device.reaches()
    ap.wait_for_log(f"WHITELISTED DEVICE WITH MAC '{device.mac}' CHANGED IP TO '{address}' AND ACCEPTED")
    assert not [rule for rule in ap.rules("nat") + ap.rules() if "10.200.2.77" in rule]


def test_files_are_served_from_the_document_root_alone(ap, guest):
    logo = guest.http("https://www.example/logo-t1.png")
    assert logo.body == ap.read_bytes("/www/kelvaro/logo-t1.png")
    assert logo.headers["access-control-allow-origin"] == settings()["CLOUD_CONSOLE_ORIGIN"]

    for path in ("/.kvpasswd", "/%2ekvpassw%64", "//./.kvpasswd", "/../.kvpasswd"):
        assert guest.http(f"http://10.200.0.1{path}").text == "Error 403: Forbidden\nAccess Forbidden"
    for upwards in ("/../..", "/%2e%2e/%2E%2E", "/..%2f..", "/....//....", "/..\\.."):
        assert guest.http(f"http://10.200.0.1{upwards}/etc/kelvaroconfig.ini").raw == redirect(guest, "10.200.0.1")


def test_the_host_header_chooses_the_side_except_for_the_watchdog(ap, guest):
    for host in ("10.200.1.1", "10.200.0.1:8089"):
        assert guest.http("http://10.200.0.1/.kvpasswd", headers={"Host": host}).headers["location"] == "/login.htm"
    assert guest.http("http://10.200.0.1/", headers={"Host": "10.200.1.1:80"}).raw == redirect(guest, "10.200.1.1:80")

    probe = ap.http("http://127.0.0.1/login.htm", headers={"Host": "10.200.1.1"})
    assert probe.head == b"HTTP/1.0 404 Not Found \r\nContent-Type: text/html\r\nPragma: no-cache"
