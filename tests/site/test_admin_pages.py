"""An administrator's day in Chromium, on a guest of a real access point."""

import hashlib
import ssl

import pytest
from admin_page import RESTART, WAIT_AND_RESTART, AdminPage
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from lab import settings, wait_until, web_client
from lab.access_point import ADMIN_PASSWORD, CONFIGURATION
from lab.administrator import URL
from lab.browser import chromium, devtools
from lab.build import KEYS
from lab.services import firmware_image

AWKWARD = "a&b+c#d%41 é"

# On a loaded machine the lab's tools can take longer than the page is willing to wait for a device's.
PATIENT_TIMERS = "const delay = setTimeout; window.setTimeout = (action, ms) => delay(action, ms * 10);"


@pytest.fixture(scope="module")
def site(make_site):
    # Only a normal start opens the administration address.
    return make_site().boot_daemon(reload=False)


@pytest.fixture(scope="module")
def driver(site):
    with chromium(site.guest) as browser:
        devtools(browser, "Page.addScriptToEvaluateOnNewDocument", source=PATIENT_TIMERS)
        yield browser


def log_in(driver, password):
    """Whether the login leads to the administration page."""
    driver.get(f"{URL}/login.htm")
    driver.execute_script("window.unsent = true")
    driver.find_element(By.NAME, "username").send_keys("admin")
    driver.find_element(By.NAME, "password").send_keys(password, Keys.ENTER)
    wait_until(
        lambda: driver.execute_script("return !window.unsent && document.readyState == 'complete'"), "the answer"
    )
    return driver.title == "Quivara"


@pytest.fixture
def page(driver):
    admin_page = AdminPage(driver, URL)
    assert log_in(driver, ADMIN_PASSWORD)
    admin_page.load()
    yield admin_page
    errors = admin_page.console_errors()
    driver.get("about:blank")
    assert errors == []


def assert_shown_after_reload(page, values):
    """A status refresh that overlaps a save can bring back an old value, until the next one."""
    wait_until(lambda: page.load() or page.shown(*values) == values, f"the page to show {values}")


def assert_committed(ap, values):
    assert {key: ap.uci_get(key) for key in values} == values
    assert ap.output("uci", "changes") == ""


def test_the_status_fills_and_follows_the_access_point(page, site, ap, guest):
    page.expect(
        {
            "router_model": "TP-Link EAP245 v3",
            "mac_addr": ap.mac.upper().replace(":", "-"),
            "qvra_ver": "1.0.22",
            "radius_stat": "Online",
            "cloud_stat": "Online",
            "users_stat": "0",
        }
    )
    assert page["public_ip"].text == ap.output("wget", "-q", "-O", "-", settings()["PUBLIC_ADDRESS_URL"])
    assert page.driver.execute_script("return Array.from(document.images, (image) => image.naturalWidth)") == [180, 24]

    uptime = page["uptime"].text
    site.radius.add_user("ada", "secret")
    guest.log_in("ada", "secret")
    page.expect({"users_stat": "1"})
    wait_until(lambda: page["uptime"].text != uptime, "the uptime to advance")
    guest.log_out()


def test_the_hotspot_stops_and_starts(page, ap):
    for label, captive in ("Start", False), ("Stop", True):
        page.press("btngreen")
        page.expect({"btngreen": label})
        assert ("-N PRE_HSINIT" in ap.rules("nat")) == captive
        assert_shown_after_reload(page, {"btngreen": label})


def test_the_whitelists_are_saved(page, ap):
    values = {"social_twitter": True, "social_paypal": True, "whitelist": "#ours\n*.venue.example\n192.0.2.7"}
    devices = {"dev_whitelist": "02:00:00:00:00:09\n10.200.0.99"}
    assert page.save("save_whitelist", values) == WAIT_AND_RESTART
    assert page.save("save_dev_whitelist", devices) == WAIT_AND_RESTART

    twitter, paypal, own = (
        settings()[f"GARDEN_{name}"].replace(";", "\n") for name in ("TWITTER", "PAYPAL", "KELVARO")
    )
    groups = f"#TWITTER\n{twitter}\n\n#PAYPAL\n{paypal}\n\n#KELVARO\n{own}\n"
    assert ap.read("/etc/whitelist.txt") == f"{groups}#########\n{values['whitelist']}"
    assert ap.read("/etc/devwhitelist.txt") == devices["dev_whitelist"]
    assert_shown_after_reload(page, {**values, **devices, "social_fb": False})


def test_a_certificate_is_served_once_the_watchdog_has_restarted_the_daemon(page, ap, guest, tmp_path):
    certificate = (KEYS / "trusted.crt").read_text()
    (tmp_path / "pair.pem").write_text((KEYS / "trusted.key").read_text() + certificate)
    (tmp_path / "half.pem").write_text(certificate)
    before = ap.daemon_pids()
    page.reveal_advanced()

    assert page.save("submit_certificate", {"certificate": tmp_path / "half.pem"}) == "Not valid pem file"
    assert page.save("submit_certificate", {"certificate": tmp_path / "pair.pem"}).startswith("You are successfully")
    page.leave_vanished_daemon()

    wait_until(lambda: ap.daemon_pids() != before, "the daemon's end")
    ap.run("/usr/sbin/kwatch", "-s")
    wait_until(lambda: ap.listens(8082), "the HTTPS listener", timeout=180)
    with web_client.connect(guest, "https://10.200.0.1/") as connection:
        assert connection.getpeercert(binary_form=True) == ssl.PEM_cert_to_DER_cert(certificate)


def test_the_hotspot_settings_are_saved(page, ap):
    fields = {
        "radius_1": ("rad_server", "192.0.2.1"),
        "radius_2": ("rad_server2", "192.0.2.2"),
        "secret": ("rad_secret", "s&e+c%41"),
        "redir_url": ("hotspot_srv_addr", "https://venue.example/in?a=1&b=%2F"),
        "controller_addr": ("controller_addr", "control.venue.example"),
        "controller_port": ("controller_port", "5000"),
        "inact_val": ("max_inactive_time", "1200"),
        "radtimeout_val": ("rad_timeout", "12"),
        "auto_start": ("autostart", False),
        "enabled_https_redir": ("enabled_https_redir", False),
        "ip_based_auth": ("ip_based_auth", True),
        "auto_update": ("auto_update", False),
        "master_slave": ("master_slave", True),
    }
    values = {"domain": "wifi.venue.example", **{control: value for control, (_, value) in fields.items()}}
    page.reveal_advanced()
    assert page.save("save_hotspot", values) == RESTART

    lines = {f"{key} = {int(value) if isinstance(value, bool) else value} ;" for key, value in fields.values()}
    assert lines - set(ap.read(CONFIGURATION).splitlines()) == set()
    assert "address=/wifi.venue.example/10.200.0.1" in ap.read("/etc/dnsmasq.conf")
    assert_shown_after_reload(page, values)

    assert page.save("save_hotspot", {"chk_inactivity": False}) == RESTART
    assert "max_inactive_time = 86400 ;" in ap.read(CONFIGURATION)


def test_the_wifi_and_the_network_are_saved(page, ap):
    setup = {"channel0g": "149", "channel1g": "6", "dns": "opendns", "protocol": "static"}
    setup |= {"stat_ip": ap.wan_address, "stat_netmask": "255.255.255.0"}
    setup["stat_gateway"] = ap.output("ip", "route", "show", "default").split()[2]
    ssids = {"wifi_ssid": "Café <b>&</b>", "enabled_wifi2": True, "wifi_ssid2": "Staff's", "wifi_pass2": AWKWARD}
    assert page.save("save_ssid", setup | ssids) == WAIT_AND_RESTART

    assert_committed(
        ap,
        {
            "wireless.radio0.channel": "149",
            "wireless.radio1.channel": "6",
            "wireless.default_radio1.ssid": ssids["wifi_ssid"],
            "wireless.guest1.ssid": "Staff's",
            "wireless.guest1.disabled": "0",
            "wireless.guest1.key": AWKWARD,
            "dhcp.lan.dhcp_option": "6," + settings()["OPEN_DNS"].replace(";", ","),
            "network.wan.proto": "static",
            "network.wan.ipaddr": setup["stat_ip"],
            "network.wan.gateway": setup["stat_gateway"],
        },
    )
    assert_shown_after_reload(page, setup | ssids | {"enabled_wifi2_pass": True, "enabled_wifi2_hs": False})

    assert page.save("save_network", {"protocol": "dhcp"}) == WAIT_AND_RESTART
    assert_committed(ap, {"network.wan.proto": "dhcp", "wireless.guest1.key": AWKWARD})


def change_password(page, password):
    page.enter({"password": password, "pass_confirmation": password})
    page.press("save_password")
    page.expect({"password": ""})


def test_a_new_password_replaces_the_old_one(page, driver):
    change_password(page, AWKWARD)
    assert not log_in(driver, ADMIN_PASSWORD)
    assert log_in(driver, AWKWARD)
    change_password(page, ADMIN_PASSWORD)


def test_logging_out_ends_the_session(page, driver, guest):
    token = driver.get_cookie("sessauth")["value"]
    page.press("logout")
    wait_until(lambda: driver.title == "Login", "the login page")
    assert guest.http(f"{URL}/get_secret", query={"sessauth": token}).text == "Not authorized"
    driver.get(f"{URL}/admin.htm")
    assert driver.title == "Login"


def test_an_image_is_checked_and_flashed(page, ap, tmp_path):
    """Comes last, as it takes the access point down."""
    image = firmware_image(bytes(range(256)) * 4096)
    for content, verdict, digest in (b"junk", "Invalid image type", ""), (image, "Ok", hashlib.md5(image).hexdigest()):
        (tmp_path / verdict).write_bytes(content)
        page.enter({"firmware": tmp_path / verdict})
        page.press("submit_firmware")
        page.expect({"upl_stat": verdict, "md5_sum": digest})
        assert page["flash_image"].is_displayed() == bool(digest)

    page.enter({"keep_settings": False})
    page.press("flash_image")
    wait_until(lambda: ap.rebooted, "the restart")
    assert ap.flashed == image
    assert ap.calls("sysupgrade")[-1] == ["sysupgrade", "-n", "-q", "/tmp/firmware.img"]
    assert page.busy
    page.leave_vanished_daemon()
