"""Who gets into the administration side, and what the others can do there: nothing."""


import re

import pytest

from administration import irreplaceable, nothing_changes, replaced
from lab.access_point import ADMIN_PASSWORD
from lab.administrator import BOUNDARY, Administrator, multipart
from lab.services import firmware_image

DIGEST_FILE = "/www/kelvaro/.kvpasswd"
TO_LOGIN = b"HTTP/1.1 302 Found\r\nSet-Cookie: for_login=yes; SameSite=Strict\r\nLocation: /login.htm\r\n\r\n"
NOT_AUTHORIZED = b"HTTP/1.0 200 OK \r\nContent-Type: application/json \r\n\r\nNot authorized"

GUARDED_ROUTES = """
    get_router_model get_qvra_ver get_mac_addr get_my_ip get_uptime get_radius_stat get_users_stat get_one_eth
    get_wifi_ssid get_wifi_ssid2 get_wifi_disabled get_wifi_disabled2 get_wifi_pass2 get_rad_timeout get_inactive
    get_enabled_https_redir get_auto_update get_controller_addr get_controller_port get_master_slave get_ap_domain
    get_dns_web_filtering get_ip_based_auth get_api_vals get_api_net_plans get_dns_web_filter_ip get_api_key set_wifi
    set_wifi2 get_dns_ip set_dns_ip set_autostart get_autostart get_modem_devices get_modem_data get_redir_url
    get_secret get_radius_ip get_radius2_ip get_started get_network get_wifichanneles reboot set_network
    get_devwhitelist get_whitelist set_whitelist set_dev_whitelist start_hs stop_hs do_flash set_password
""".split()
FORM = {"Content-Type": f"multipart/form-data; boundary={BOUNDARY}"}
HARMFUL_VALUES = dict(count=1, ssid="x", dns="192.0.2.1", protocol="pppoe", password="x", dev_white_list="10.200.0.9")


@pytest.fixture(scope="module")
def site(make_site):
    return make_site().boot_daemon(reload=False)


def logged_in(administrator):
    return administrator.call("/get_qvra_ver") == "1.0.22"


def root_password_is(ap, password):
    entry = ap.read("/etc/shadow").split(":")[1]
    return ap.output("openssl", "passwd", "-1", "-salt", entry.split("$")[2], password) == entry


def test_a_browser_is_led_through_the_login_to_the_page(ap, guest):
    browser = Administrator(guest)
    assert browser.request("/admin.htm").raw == TO_LOGIN
    assert browser.request("/login.htm", "for_login=yes").text.startswith(ap.read("/www/kelvaro/login.html")[:15])
    assert browser.request("/favicon.ico").body == ap.read_bytes("/www/kelvaro/favicon.ico")

    form = {"username": "admin", "password": ADMIN_PASSWORD}
    accepted = re.fullmatch(
        rb"HTTP/1.1 302 Found\r\nSet-Cookie: for_login=no; SameSite=Strict\r\n"
        rb"Set-Cookie: sessauth=([0-9a-f]{32}); SameSite=Strict\r\n"
        rb"Location: /admin.htm\r\n\r\n",
        browser.request("/login_admin", "for_login=yes", form=form).raw,
    )
    cookie = f"for_login=no; sessauth={accepted[1].decode()}"
    page = ap.read_bytes("/www/kelvaro/admin.html").replace(b"\n", b"\r\n") + b"\r\n"
    assert browser.request("/admin.htm", cookie).body == page
    assert guest.http("http://10.200.0.1:8089/admin.htm", headers={"Cookie": cookie}).body == page


def test_everything_else_leads_to_the_login_page(admin):
    session = f"sessauth={admin.token}"
    right = {"username": "admin", "password": ADMIN_PASSWORD}
    for path, cookie, options in [
        ("/login_admin", "for_login=yes", {"form": {**right, "password": "wrong"}}),
        ("/login_admin", "for_login=yes", {"form": {**right, "username": "root"}}),
        ("/login_admin", "for_login=yes", {"form": {**right, "username": "admin\0"}}),
        ("/login_admin", "for_login=yes", {"form": {}}),
        ("/login_admin", "for_login=yes", {"query": right}),
        ("/login_admin", "for_login=yess", {"form": right}),
        ("/login_admin", None, {"form": right}),
        ("/elsewhere", "for_login=yes", {"form": right}),
        ("/admin.htm", f"for_login=yes; {session}", {}),
        ("/admin.htm", f"{session}0", {}),
        ("/admin.htm", "sessauth=", {}),
        ("/admin.html", session, {}),
        ("/.kvpasswd", session, {}),
        ("/get_secret", session, {"method": "POST", "query": {"sessauth": admin.token}}),
    ]:
        assert admin.request(path, cookie, **options).raw == TO_LOGIN, (path, cookie, options)
    assert logged_in(admin)


def test_no_route_answers_or_acts_without_the_token(ap, admin):
    assert admin.upload("/uploadfrmw", firmware_image()).startswith("Ok,")
    stranger = Administrator(admin.host)
    with nothing_changes(ap):
        for stranger.token in (None, "", "0" * 32, admin.token[:-1], admin.token + "0"):
            query = HARMFUL_VALUES if stranger.token is None else {**HARMFUL_VALUES, "sessauth": stranger.token}
            for route in GUARDED_ROUTES:
                # The right cookie is what a request forged by another site would carry.
                assert admin.request(f"/{route}", f"sessauth={admin.token}", query=query).raw == NOT_AUTHORIZED, route
            for route in ("/uploadfrmw", "/uploadssl"):
                assert stranger.upload(f"{route}?sessauth={admin.token}", b"other") == "Not authorized"
                # What a form that another site's page posts carries: the right cookie, and no token or a wrong one.
                forged = admin.request(route, f"sessauth={admin.token}", FORM, query=query, body=multipart(b"other"))
                assert forged.raw == NOT_AUTHORIZED, route
    assert admin.call("/get_started") == "1"


def test_a_new_login_ends_the_session_before(admin):
    second = Administrator(admin.host)
    assert second.log_in()
    assert logged_in(second) and not logged_in(admin)


def test_only_the_administrator_can_log_out(admin):
    assert admin.request("/logout", "sessauth=" + "0" * 32).raw == TO_LOGIN
    assert logged_in(admin)
    assert admin.request("/logout", f"sessauth={admin.token}").raw == TO_LOGIN
    assert not logged_in(admin)

    assert admin.log_in()
    admin.call("/logout")
    assert not logged_in(admin)


def test_one_password_serves_the_page_and_root(ap, admin):
    password = "a&b+c #%41 \\n$(id)'é"
    assert admin.call("/set_password", password=password) == "ok"
    assert root_password_is(ap, password)
    assert not admin.log_in()
    assert admin.log_in(password)
    assert admin.call("/set_password", password=ADMIN_PASSWORD) == "ok"


def test_a_password_that_was_not_set_is_an_error(ap, admin):
    with nothing_changes(ap):
        for password in ("", "x" * 100, "x\nx", "x\0y"):
            assert admin.call("/set_password", password=password) == "error"
        with replaced(ap, "/usr/bin/passwd", "exit 1"):
            assert admin.call("/set_password", password="new") == "error"
    with irreplaceable(ap, DIGEST_FILE):
        assert admin.call("/set_password", password="new") == "error"
    assert admin.log_in()
