"""The shipped page in Chromium against a scripted API, for what a healthy access point never answers:
modems, a single Ethernet port, refusals, silence and hostile texts."""

import json
import mimetypes
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qsl, urlsplit

import pytest
from admin_page import ERROR, WAIT_AND_RESTART, AdminPage
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from lab import holds_for, settings, wait_until
from lab.browser import chromium, devtools

TOKEN = "0123456789abcdef" * 2
SILENCE, LATE_OK, BUSY = object(), object(), object()  # BUSY: a status other than 200
NOT_READ = "Some settings could not be read. Please reload the page before you save."
INVALID_ADDRESS = "You have entered an invalid IP address!"
CHAIN = ["/set_wifi", "/set_wifi2", "/set_dns_ip", "/set_network"]
RADIOS = [
    {"band": "5 GHz", "mhz": ["5180", "5200"], "channels": ["36", "40"], "selected": "40"},
    {"band": "2 GHz", "mhz": ["2412"], "channels": ["1"], "selected": "auto"},
]
USUAL_ANSWERS = {
    "/get_one_eth": "Unavailable",
    "/get_network": "dhcp, !empty!!, eth0.2, !empty!!, !empty!!, !empty!!",
    "/get_dns_ip": "10.200.0.1",
    "/get_dns_web_filter_ip": "203.0.113.10",
    "/get_wifi_pass2": "!empty!!",
    "/get_wifichanneles": json.dumps({"wifi_devices": RADIOS}),
    "/get_modem_data": '{"modems":[]}',
    "/get_modem_devices": '{"devices":[]}',
}

# Periodic reads come twenty times as often, and the four minutes after a flash end when the test says so.
HASTY_TIMERS = """
    const [repeat, delay] = [setInterval, setTimeout];
    window.setInterval = (action, ms) => repeat(action, ms / 20);
    window.setTimeout = (action, ms) => (ms === 240000 ? (window.endLongWait = action) : delay(action, ms));
"""


class Handler(BaseHTTPRequestHandler):
    def do_GET(self):
        url = urlsplit(self.path)
        file = self.server.folder / url.path.lstrip("/").replace(".htm", ".html")
        if file.exists():
            return self.answer(file.read_bytes(), mimetypes.guess_type(file)[0])
        self.server.requests.append((url.path, parse_qsl(url.query, keep_blank_values=True)))
        text = self.server.answers.get(url.path, "1" if url.path.startswith("/get_") else "ok")
        if text is SILENCE:
            return self.rfile.read()
        if text is BUSY:
            return self.answer(b"Busy", "text/plain", 503)
        if text is LATE_OK:
            time.sleep(11)  # longer than the page waits for anything but the Wi-Fi and the hotspot's switch
            text = "ok"
        return self.answer(text.encode(), "application/json")

    def do_POST(self):
        self.rfile.read(int(self.headers["Content-Length"]))
        self.do_GET()

    def answer(self, body, kind, status=200):
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Set-Cookie", f"sessauth={TOKEN}")
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *_):
        pass


class ScriptedApi(ThreadingHTTPServer):
    """Listens on the guest's own loopback. Unless `answers` says otherwise, a read gives "1" and a change "ok"."""

    request_queue_size = 64

    def __init__(self, site):
        super().__init__(("127.0.0.1", 80), Handler, bind_and_activate=False)
        self.folder = site.firmware / "www/kelvaro"
        self.answers, self.requests = {}, []
        self.socket.close()
        self.socket = site.guest.socket()
        self.socket.bind(self.server_address)
        self.server_activate()

    def changes(self):
        """The parameters of each change, by route, in the order sent."""
        return {route: query for route, query in self.requests if not route.startswith("/get_")}


@pytest.fixture(scope="module")
def site(make_site):
    return make_site(aps=0)


@pytest.fixture(scope="module")
def api(site):
    with ScriptedApi(site) as server:
        threading.Thread(target=server.serve_forever, daemon=True).start()
        yield server
        server.shutdown()


@pytest.fixture(scope="module")
def driver(site):
    with chromium(site.guest) as browser:
        yield browser


@pytest.fixture
def load(api, driver):
    """Loads the page. The keywords are routes, and their values the answers."""
    page = AdminPage(driver, "http://127.0.0.1")

    def load_with(**answers):
        api.answers = {**USUAL_ANSWERS, **{f"/{route}": text for route, text in answers.items()}}
        api.requests.clear()
        page.load()
        return page

    yield load_with
    assert page.console_errors() == []


def query(**parameters):
    return [("sessauth", TOKEN), *parameters.items(), ("end", "end")]


def modem(drivers, *ports):
    return {
        "get_modem_data": json.dumps({"modems": [{"manufact": "Acme", "model": "M1", "drivers": drivers}]}),
        "get_modem_devices": json.dumps({"devices": [{"ports": [f"/dev/{port}" for port in ports]}]}),
    }


@pytest.mark.parametrize(
    "answers, shown",
    [
        ({"get_inactive": "86400"}, {"chk_inactivity": False, "inact_val": "900"}),
        ({"get_my_ip": "Unavailable"}, {"cloud_stat": "Offline", "public_ip": "Unavailable"}),
        ({"get_wifi_ssid": "Unavailable"}, {"wifi_ssid": ""}),
        ({"get_dns_ip": ""}, {"dns": "custom", "i_dns_ip_1": "10.200.0.1"}),
        ({"get_dns_ip": "6,9.9.9.9,8.8.8.8"}, {"dns": "custom", "i_dns_ip_1": "9.9.9.9"}),
        ({"get_dns_ip": "6,8.8.8.8,8.8.4.4"}, {"dns": "google"}),
        (
            {"get_network": "static, 10.0.0.2, 255.0.0.0, !empty!!, , "},
            {"protocol": "static", "stat_ip": "10.0.0.2", "stat_netmask": "255.0.0.0", "stat_gateway": ""},
        ),
        ({"get_network": "pppoe, me, a,b, , , "}, {"pppoe_user": "me", "pppoe_password": "a,b"}),
        (
            {"get_network": "3g, web, /dev/ttyUSB2, !empty!!, a,b, 1234"},
            {"protocol": "3g", "g3_device": "ttyUSB2", "3g_user": "", "3g_password": "a,b", "3g_pin": "1234"},
        ),
        (modem("option", "ttyUSB0", "ttyUSB1"), {"modem_list": "Acme M1", "g3_device": "ttyUSB1"}),
        (modem("option,qmi_wwan", "cdc-wdm0", "ttyUSB0"), {"g3_device": "cdc-wdm0", "g3_modem_protocol": "qmi"}),
        (modem("rndis_host"), {"g3_device": "rndis", "g3_modem_protocol": "rndis"}),
        (
            {**modem("option,cdc_ncm", "ttyUSB0", "ttyUSB1"), "get_network": "ncm, web, /dev/ttyUSB0, , , "},
            {"g3_device": "ttyUSB0", "g3_modem_protocol": "ncm"},
        ),
    ],
)
def test_answers_fill_the_controls(load, answers, shown):
    load(**answers).expect(shown)


@pytest.mark.parametrize("text", ["Not authorized", "<img src=x onerror=alert(1)>"])
def test_any_answer_is_shown_as_text(load, api, text):
    load()
    page = load(**{route.lstrip("/"): text for route, _ in api.requests})
    page.expect({"router_model": text, "public_ip": text, "radius_stat": text, "wifi_ssid": text, "secret": text})


def test_a_read_that_gets_no_answer_shows_unavailable(load):
    page = load(get_my_ip=SILENCE, get_secret=SILENCE, get_network=SILENCE)
    page.expect({"public_ip": "Unavailable", "cloud_stat": "Unavailable", "secret": "Unavailable", "protocol": ""})


def assert_only_refusals_logged(page):
    """The browser reports each answer of another status; the page itself reports nothing."""
    assert [error for error in page.console_errors() if "status of 503" not in error] == []


def test_an_answer_other_than_200_leaves_the_control_as_it_was(load):
    page = load(get_my_ip=BUSY, get_secret=BUSY, get_wifi_ssid=BUSY, get_network=BUSY, get_rad_timeout=BUSY)
    shown = {"public_ip": "", "cloud_stat": "", "secret": "", "wifi_ssid": "", "protocol": "dhcp"}
    shown["radtimeout_val"] = "8"  # the field's own
    assert holds_for(lambda: page.shown(*shown) == shown, 2)
    assert_only_refusals_logged(page)


@pytest.mark.parametrize(
    "answers, button",
    [
        ({"get_wifi_disabled": BUSY}, "save_ssid"),
        ({"get_wifi_disabled2": "Unavailable"}, "save_ssid"),
        ({"get_wifichanneles": BUSY}, "save_ssid"),
        ({"get_one_eth": BUSY}, "save_network"),
        ({"get_dns_ip": SILENCE}, "save_network"),
        ({"get_network": "pppoe, me, Unavailable, , , "}, "save_network"),
        ({"get_secret": SILENCE, "get_radius_ip": BUSY}, "save_hotspot"),
        ({"get_inactive": BUSY}, "save_hotspot"),
        ({"get_redir_url": BUSY}, "save_whitelist"),
        ({"get_devwhitelist": BUSY}, "save_dev_whitelist"),
    ],
)
def test_a_card_whose_reads_failed_saves_nothing(load, api, answers, button):
    page = load(**answers)
    assert page.save(button) == NOT_READ
    assert not page.busy
    assert list(api.changes()) == []
    assert_only_refusals_logged(page)


def test_what_the_administrator_enters_may_be_saved_though_it_could_not_be_read(load, api):
    page = load(get_wifi_ssid2="Unavailable")
    assert page.save("save_ssid", {"wifi_ssid2": "Staff"}) == WAIT_AND_RESTART
    assert ("ssid", "Staff") in api.changes()["/set_wifi2"]


def test_a_single_port_that_serves_the_lan_has_no_uplink_to_read_and_still_saves(load, api):
    page = load(get_one_eth="1", get_network="Unavailable, , , , , ")
    assert [page.save("save_ssid"), page.alert()] == [
        "Please connect PC on Ethernet port of Router and restart",
        WAIT_AND_RESTART,
    ]
    assert api.changes()["/set_network"] == query(protocol="", op_mode="0")


def test_the_chosen_modem_port_outlasts_a_refresh_and_is_saved(load, api):
    page = load(**modem("option,qmi_wwan", "ttyUSB0", "cdc-wdm0"))
    page.enter({"protocol": "3g", "g3_device": "ttyUSB0", "3g_apn": "web", "3g_pin": "1234"})
    api.answers["/get_modem_devices"] = modem("", "ttyUSB0", "ttyUSB1", "cdc-wdm0")["get_modem_devices"]
    page.press("refresh_modems")
    wait_until(lambda: "ttyUSB1" in page["g3_device"].text, "the new port")

    assert page.save("save_network") == WAIT_AND_RESTART
    assert api.changes()["/set_network"] == query(
        protocol="3g", apn="web", modemproto="ppp", device="ttyUSB0", user="", password="", pin="1234"
    )


def test_the_save_chain_of_a_single_port_access_point(load, api):
    page = load(get_one_eth="1", set_wifi=LATE_OK)
    page.expect({"radio_setup": True})
    advice = page.save("save_ssid", {"radio_ap": True, "wifi_ssid": "a&b"})

    assert [advice, page.alert()] == [
        "Please connect Ethernet port of Router on Internet and restart",
        WAIT_AND_RESTART,
    ]
    assert list(api.changes().items()) == [
        ("/set_wifi", query(ssid="a&b", disabled="1", count="2", chnl0="40", chnl1="-1", chnl2="-1")),
        ("/set_wifi2", query(ssid="1", **{"pass": ""}, disabled="1", is_hs="1", count="2")),
        ("/set_dns_ip", query(dns="10.200.0.1")),
        ("/set_network", query(protocol="dhcp", op_mode="1")),
    ]


@pytest.mark.parametrize(
    "answers, values, button, alert, sent",
    [
        ({"set_wifi2": "error"}, {}, "save_ssid", ERROR, CHAIN[:2]),
        ({"set_autostart": "Not authorized"}, {}, "save_hotspot", ERROR, ["/set_autostart"]),
        ({"set_autostart": SILENCE}, {}, "save_hotspot", ERROR, ["/set_autostart"]),
        ({"stop_hs": "error"}, {}, "btngreen", ERROR, ["/stop_hs"]),
        ({"reboot": "Reboot"}, {}, "reboot", ERROR, ["/reboot"]),
        ({"get_dns_web_filter_ip": ""}, {}, "save_hotspot", INVALID_ADDRESS, []),
        ({}, {"i_dns_ip_1": "1.2.3.256"}, "save_network", INVALID_ADDRESS, CHAIN[:2]),
        ({}, {"protocol": "static"}, "save_network", INVALID_ADDRESS, CHAIN[:3]),
        (
            {},
            {"enabled_wifi2": True, "enabled_wifi2_pass": True, "wifi_pass2": "1234567"},
            "save_ssid",
            "'Wifi 2' password must to be 8-63 characters long",
            [],
        ),
        ({}, {"password": "a"}, "save_password", "Given password confirmation did not match", []),
        ({}, {"password": " ", "pass_confirmation": " "}, "save_password", "Password can't be empty", []),
    ],
)
def test_a_failed_change_alerts_and_goes_no_further(load, api, answers, values, button, alert, sent):
    page = load(**answers)
    assert page.save(button, values) == alert
    assert not page.busy
    assert list(api.changes()) == sent


def test_a_foreign_portal_gets_no_maker_group(load, api):
    page = load(get_redir_url="https%3a%2f%2fvenue.example%2f")
    page.save("save_whitelist", {"social_fb": True, "whitelist": "#note\nwww.example"})
    patterns = settings()["GARDEN_FACEBOOK"].replace(";", "|")
    assert api.changes()["/set_whitelist"] == query(white_list=f"@FACEBOOK|{patterns}||@@@@@@@@@|@note|www.example")


def start_flashing(page):
    page.enter({"firmware": __file__})
    page.press("submit_firmware")
    page.expect({"upl_stat": "Ok"})
    page.press("flash_image")


def test_a_refused_flash_is_reported(load, api):
    page = load(uploadfrmw="Ok,1234", do_flash="Error")
    start_flashing(page)
    assert page.alert() == ERROR
    assert api.changes()["/uploadfrmw"] == [("sessauth", TOKEN)]


def test_after_a_flash_the_page_keeps_quiet_and_then_returns(load, api, driver):
    script = devtools(driver, "Page.addScriptToEvaluateOnNewDocument", source=HASTY_TIMERS)
    page = load(uploadfrmw="Ok,1234", do_flash=SILENCE)
    devtools(driver, "Page.removeScriptToEvaluateOnNewDocument", **script)
    wait_until(lambda: [route for route, _ in api.requests].count("/get_my_ip") >= 3, "the periodic reads")
    start_flashing(page)
    wait_until(lambda: page.driver.execute_script("return window.endLongWait !== undefined"), "the wait for the flash")
    assert api.changes()["/do_flash"] == [("keep_settings", "1"), *query()]

    api.requests.clear()
    assert holds_for(lambda: page.busy and not api.requests, 2)
    page.driver.execute_script("endLongWait()")
    wait_until(lambda: page.driver.current_url == "http://10.200.0.1:8089/", "the way back")


def test_the_seventh_click_on_the_logo_reveals_the_advanced_boxes(load):
    page = load()
    revealed = []
    for _ in range(8):
        page.press("logo")
        revealed.append(page.reach("secret").is_displayed() and page["domain"].is_displayed())
    assert revealed == [False] * 6 + [True] * 2


def test_every_tab_suits_a_keyboard_a_screen_reader_and_a_phone(load):
    page = load(get_network="3g, web, /dev/ttyUSB0, , , ", get_one_eth="0")
    page.reveal_advanced()
    devtools(page.driver, "Emulation.setDeviceMetricsOverride", width=320, height=640, deviceScaleFactor=1, mobile=True)
    page.press("tab_status")
    for pane in page.driver.find_elements(By.CSS_SELECTOR, "[role=tabpanel]"):
        assert pane.is_displayed()
        assert page.driver.execute_script("return document.documentElement.scrollWidth") == 320
        controls = pane.find_elements(By.CSS_SELECTOR, "input, select, textarea, button")
        assert [each.get_attribute("id") for each in controls if each.is_displayed() and not each.accessible_name] == []
        page.driver.switch_to.active_element.send_keys(Keys.ARROW_RIGHT)
    devtools(page.driver, "Emulation.clearDeviceMetricsOverride")
