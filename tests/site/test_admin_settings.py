"""What the administration API shows, and what its setters leave in the settings, the files and the running system."""


import json
import re
from urllib.parse import unquote

import pytest

from administration import irreplaceable, nothing_changes, replaced, tools_run
from lab import settings, wait_until

CONFIGURATION = "/etc/kelvaroconfig.ini"
UCI = "/usr/sbin/uci"

# Each variable of /set_autostart with a value and the route that shows it.
HOTSPOT_SETTINGS = {
    "val": ("0", "/get_autostart"),
    "inactive": ("1234", "/get_inactive"),
    "rad_secret": (' a;b#c "&+% ', "/get_secret"),
    "radius_ip": ("192.0.2.1", "/get_radius_ip"),
    "radius2_ip": ("192.0.2.2", "/get_radius2_ip"),
    "radius_timeout": ("8000", "/get_rad_timeout"),
    "enbl_https_redir": ("2", "/get_enabled_https_redir"),
    "dns_web_filtering": ("1", "/get_dns_web_filtering"),
    "dns_web_filter_ip": ("192.0.2.53", "/get_dns_web_filter_ip"),
    "auto_update": ("3", "/get_auto_update"),
    "master_slave": ("4", "/get_master_slave"),
    "ip_based_auth": ("5", "/get_ip_based_auth"),
    "api_key": ("key", "/get_api_key"),
    "controller_addr": ("controller.example", "/get_controller_addr"),
    "controller_port": ("4447", "/get_controller_port"),
}


@pytest.fixture(scope="module")
def site(make_site):
    return make_site().boot_daemon(reload=False)


def save(admin, **changes):
    return admin.call("/set_autostart", **{name: value for name, (value, _) in HOTSPOT_SETTINGS.items()} | changes)


def committed(ap, *keys):
    assert ap.output("uci", "changes", keys[0].split(".")[0]) == ""
    return [ap.uci_get(key) for key in keys]


def test_the_status_of_a_fresh_device(site, ap, admin):
    expected = {
        "/get_router_model": "TP-Link EAP245 v3",
        "/get_mac_addr": ap.mac.upper().replace(":", "-"),
        "/get_my_ip": site.address_lookup.SITE_ADDRESS,
        "/get_users_stat": "0",
        "/get_one_eth": "Unavailable",
        "/get_wifi_ssid": "Guest WiFi",
        "/get_wifi_ssid2": "Staff WiFi",
        "/get_wifi_disabled": "0",
        "/get_wifi_disabled2": "1",
        "/get_wifi_pass2": settings()["STAFF_PASSPHRASE"],
        "/get_rad_timeout": "8",
        "/get_ap_domain": settings()["LOCAL_PORTAL_HOST"],
        "/get_dns_ip": "10.200.0.1",
        "/get_whitelist": ap.read("/etc/whitelist.txt"),
    }
    assert {route: admin.call(route) for route in expected} == expected
    wait_until(lambda: admin.call("/get_radius_stat") == "Online", "RADIUS to be shown online")

    radios = json.loads(admin.call("/get_wifichanneles"))["wifi_devices"]
    shown = [(radio["band"], len(radio["channels"]), radio["selected"]) for radio in radios]
    assert shown == [("5 GHz", 9, "36"), ("2 GHz", 11, "11")]


def test_polling_keeps_the_status_fresh(admin):
    first = admin.call("/get_uptime")
    assert re.fullmatch(r"(\d+d )?\d\dh \d\dm \d\ds\n", first)
    wait_until(lambda: admin.call("/get_uptime") != first, "the uptime to advance")


def test_a_plugged_in_modem_is_offered(ap, admin):
    maker, _, vendor, product, _ = ap.read("/etc/modem_db").splitlines()[0].split(",")
    device = "devices/platform/ahb/1b000000.usb/usb1/1-1"
    ap.write(f"/sys/{device}/idVendor", vendor + "\n")
    ap.write(f"/sys/{device}/idProduct", product + "\n")
    ap.run("ln", "-s", f"../../{device}/1-1:1.0/ttyUSB0/tty/ttyUSB0", "/sys/dev/char/188:0")
    ap.write(
        "/sys/kernel/debug/usb/devices", f"P:  Vendor={vendor} ProdID={product} Rev= 1\nI:* If#= 0 Driver=option\n"
    )

    ports = {"manufct_id": vendor, "product_id": product, "ports": ["/dev/ttyUSB0"]}
    assert json.loads(admin.call("/get_modem_devices")) == {"devices": [ports]}
    (modem,) = json.loads(admin.call("/get_modem_data"))["modems"]
    assert (modem["manufact"], modem["drivers"]) == (maker, "option")


def test_the_clouds_plans_are_fetched_with_the_key_of_the_call(site, ap, admin):
    plans = admin.call("/get_api_net_plans", api_key="k3y-of-call", api_url=settings()["CLOUD_API_URL"])
    assert [plan["Name"] for plan in json.loads(plans)["Response"]] == ["Free", "Premium"]
    assert site.cloud.requests[-1].headers["ApiKey"] == "k3y-of-call"
    assert not ap.logged("k3y-of-call")


def test_wifi_is_reloaded_only_for_a_change(ap, admin):
    ssid = "Café '$(reboot)' \"x\""
    mark = len(ap.calls())
    for _ in range(2):
        assert admin.call("/set_wifi", ssid=ssid, disabled=0, count=2, chnl0=-1, chnl1=6, chnl2=-1) == "ok"
    assert committed(ap, "wireless.default_radio0.ssid", "wireless.default_radio1.ssid") == [ssid, ssid]
    assert committed(ap, "wireless.radio0.channel", "wireless.radio1.channel") == ["36", "6"]
    assert tools_run(ap, mark) == ["wifi"]
    assert admin.call("/get_wifi_ssid") == ssid


def test_the_second_network_is_opened_and_protected(ap, admin):
    keys = [f"wireless.guest1.{option}" for option in ("ssid", "disabled", "encryption", "key")]
    key = "&" * 63
    assert admin.call("/set_wifi2", ssid="Bar", disabled=0, count=2, is_hs=1, **{"pass": key}) == "ok"
    assert committed(ap, *keys) == ["Bar", "0", "none", None]
    assert admin.call("/get_wifi_pass2") == "!empty!!"

    assert admin.call("/set_wifi2", ssid="Bar", disabled=1, count=2, **{"pass": key}) == "ok"
    assert committed(ap, *keys) == ["Bar", "1", "psk2", key]
    assert admin.call("/get_wifi_pass2") == key


def test_the_lans_resolvers_reach_a_new_lease(ap, guest, admin):
    with nothing_changes(ap):
        assert admin.call("/set_dns_ip", dns="10.200.0.1") == "ok"
    assert admin.call("/set_dns_ip", dns="10.200.0.1,192.0.2.53") == "ok"
    assert committed(ap, "dhcp.lan.dhcp_option", "dhcp.lan.ra_management") == ["6,10.200.0.1,192.0.2.53", "1"]
    assert admin.call("/get_dns_ip") == "6,10.200.0.1,192.0.2.53"
    wait_until(lambda: guest.renew() or "192.0.2.53" in guest.read("/etc/resolv.conf"), "a lease with the resolver")


def test_hotspot_settings_are_saved_and_shown(ap, admin):
    url = "https://portal.example/a b?" + "/" * 72
    assert save(admin, redir_url=url) == "ok"
    assert {name: (admin.call(route), route) for name, (_, route) in HOTSPOT_SETTINGS.items()} == HOTSPOT_SETTINGS
    shown_url = admin.call("/get_redir_url")
    assert shown_url.startswith("https%3a%2f%2fportal.example%2fa%20b") and unquote(shown_url) == url
    assert "\nmax_inactive_time = 1234 ;\n" in ap.read(CONFIGURATION)
    assert "\nserver=192.0.2.53\n" in ap.read("/etc/dnsmasq.conf")
    assert admin.call("/get_started") == "1"

    for asked, stored in [(30, "60"), ("soon", "60"), (100000, "86400")]:
        assert save(admin, inactive=asked, dns_web_filtering=0) == "ok"
        assert [admin.call(route) for route in ("/get_inactive", "/get_autostart")] == [stored, "0"]
    assert "\nserver=" not in ap.read("/etc/dnsmasq.conf")

    assert save(admin, dns_web_filter_ip="") == "ok"
    assert ap.succeeds("dnsmasq", "--test", "--conf-file=/etc/dnsmasq.conf")


def test_a_save_without_the_clouds_settings_keeps_them(admin):
    cloud = dict(api_key="key", api_net_plan="7", api_net_plan_name='"A\\B"', api_url="", api_show_connect="0")
    assert save(admin, **cloud) == "ok"
    assert save(admin) == "ok"
    assert list(json.loads(admin.call("/get_api_vals")).items()) == list(cloud.items())


def test_a_new_local_name_restarts_the_dns_server_once(ap, guest, admin):
    mark = len(ap.calls())
    for name in ({"ap_domain": "wifi.cafe.example"}, {"ap_domain": "wifi.cafe.example"}, {}):
        assert save(admin, dns_web_filtering=0, **name) == "ok"
        assert admin.call("/get_ap_domain") == "wifi.cafe.example"
    assert committed(ap, "dhcp.@dnsmasq[0].server") == ["/wifi.cafe.example/10.200.0.1"]
    assert tools_run(ap, mark) == ["/etc/init.d/dnsmasq restart"]
    wait_until(lambda: guest.resolve("wifi.cafe.example") == ["10.200.0.1"], "the new name")


@pytest.mark.parametrize(
    "setter, variable, getter, path",
    [
        ("/set_whitelist", "white_list", "/get_whitelist", "/etc/whitelist.txt"),
        ("/set_dev_whitelist", "dev_white_list", "/get_devwhitelist", "/etc/devwhitelist.txt"),
    ],
)
def test_a_list_is_stored_whole_or_not_at_all(ap, admin, setter, variable, getter, path):
    ap.run("chmod", "640", path)
    assert admin.call(setter, **{variable: "a.example|" * 408 + "@LAST|"}) == "ok"
    with nothing_changes(ap), irreplaceable(ap, path):
        assert admin.call(setter, **{variable: "other"}) == "error"
    with nothing_changes(ap):
        assert admin.call(setter, **{variable: "x" * 4092}) == "error"
    assert admin.call(getter) == ap.read(path) == "a.example\n" * 408 + "#LAST\n"
    assert ap.output("stat", "-c", "%a", path) == "640"
    assert admin.call(setter, **{variable: ""}) == "ok"


def test_a_refused_value_changes_nothing(ap, admin):
    with nothing_changes(ap):
        assert admin.call("/set_wifi", ssid="x" * 100, disabled=1, count=2) == "error"
        assert admin.call("/set_wifi", ssid="x", disabled=1, count=2, chnl2="12345") == "error"
        assert admin.call("/set_wifi2", ssid="x", disabled=1, count=2, **{"pass": "x" * 64}) == "error"
        assert admin.call("/set_dns_ip", dns="1" * 100) == "error"
        # What hostapd and dnsmasq would not take, with the radios as test_the_status_of_a_fresh_device shows them.
        for route, variables in [
            ("/set_wifi", dict(ssid="x" * 33, disabled=1, count=2)),
            ("/set_wifi", dict(ssid="", disabled=1, count=2)),
            ("/set_wifi", dict(ssid="a\nb", disabled=1, count=2)),
            ("/set_wifi", dict(ssid="x", disabled=1, count=2, chnl0="6", chnl1=-1)),
            ("/set_wifi", dict(ssid="x", disabled=1, count=2, chnl0=-1, chnl1="36")),
            ("/set_wifi", dict(ssid="x", disabled=1, count=2, chnl0="0")),
            ("/set_wifi2", dict(ssid="é" * 17, disabled=1, count=2, is_hs=1)),
            ("/set_wifi2", dict(ssid="x", disabled=0, count=2, is_hs=0, **{"pass": "1234567"})),
            ("/set_wifi2", dict(ssid="x", disabled=0, count=2, **{"pass": "1234\n5678"})),
            ("/set_dns_ip", dict(dns="dns.example")),
            ("/set_dns_ip", dict(dns="192.0.2.1,")),
            ("/set_dns_ip", dict(dns="192.0.2.1 192.0.2.2")),
            ("/set_dns_ip", dict(dns="192.0.2.01")),
            ("/set_dns_ip", dict(dns="")),
        ]:
            assert admin.call(route, **variables) == "error", (route, variables)
        assert admin.call("/set_network", protocol="pppoe", user="me", password="x" * 50) == "error"
        assert save(admin, rad_secret="x" * 100) == "error"
        for name in ("", "a" * 64, "a/b", "a..b", "-a", "a\ndhcp-script=/tmp/x"):
            assert save(admin, ap_domain=name) == "error", name
        for address in ("filter.example", "192.0.2", "192.0.2.1\nport=0"):
            assert save(admin, dns_web_filter_ip=address) == "error", address
        with irreplaceable(ap, CONFIGURATION):
            assert save(admin, ap_domain="other.example") == "error"


def test_a_value_that_would_reach_another_line_or_file_is_refused(ap, admin):
    modem = dict(protocol="3g", modemproto="qmi", device="cdc-wdm0", apn="net")
    static = dict(protocol="static", ipaddr="192.0.2.2", netmask="255.255.255.0", gateway="192.0.2.1")
    with nothing_changes(ap):
        for route, variables in [
            ("/set_network", dict(protocol="pppoe", user="me\nlist x", password="p")),
            ("/set_network", dict(protocol="pppoe", user="me", password="p\r")),
            ("/set_network", modem | dict(modemproto="qmi\noption x y")),
            ("/set_network", modem | dict(modemproto="wwan")),
            ("/set_network", modem | dict(device="../../tmp/x")),
            ("/set_network", modem | dict(device="")),
            ("/set_network", modem | dict(apn="net\tx")),
            ("/set_network", static | dict(ipaddr="192.0.2.2\n")),
            ("/set_network", static | dict(netmask="255.255.255.0 x")),
            ("/set_network", static | dict(gateway="gateway.example")),
            # Off, but a later change of that one setting would switch it on with its key.
            ("/set_wifi2", dict(ssid="x", disabled=1, count=2, is_hs=0, **{"pass": "1234\n5678"})),
            ("/set_wifi2", dict(ssid="x", disabled=1, count=2, is_hs=0, **{"pass": "short"})),
            ("/set_whitelist", dict(white_list="a.example|b.example\n#x")),
        ]:
            assert admin.call(route, **variables) == "error", (route, variables)
        for name in ("rad_secret", "redir_url", "api_key", "controller_addr", "radius_ip"):
            assert save(admin, **{name: "abc\nis_radius = 0"}) == "error", name
    assert admin.call("/get_secret") != "abc"


@pytest.mark.parametrize("failing", ["set", "commit"])
def test_settings_that_cannot_be_stored_leave_nothing_staged(ap, admin, failing):
    assert save(admin) == "ok"
    with nothing_changes(ap), replaced(ap, UCI, f'[ "$1" != {failing} ] && exec "$0.real" "$@"'):
        assert admin.call("/set_wifi", ssid="Lost", disabled=0, count=1, chnl0=-1) == "error"
        assert admin.call("/set_dns_ip", dns="192.0.2.99") == "error"
        assert admin.call("/set_network", protocol="pppoe", user="me") == "error"
        assert save(admin, ap_domain="lost.example") == "error"
    assert admin.call("/get_ap_domain") != "lost.example"
    assert admin.call("/get_network").startswith("dhcp,")


def test_a_service_that_does_not_take_the_change_is_an_error(ap, admin):
    with replaced(ap, "/usr/sbin/wifi", "exit 1"):
        assert admin.call("/set_wifi", ssid="Silent", disabled=0, count=1, chnl0=-1) == "error"
    with replaced(ap, "/usr/sbin/ifup", "exit 1"):
        assert admin.call("/set_network", protocol="dhcp") == "error"
    with replaced(ap, "/etc/init.d/dnsmasq", "exit 1"):
        assert admin.call("/set_dns_ip", dns="10.200.0.1,192.0.2.54") == "error"
        assert save(admin, ap_domain="silent.example") == "error"


def test_the_hotspot_is_stopped_and_started(ap, guest, admin):
    with nothing_changes(ap):
        assert (admin.call("/stop_hs"), admin.call("/get_started")) == ("ok", "0")
        assert guest.reaches()
        assert (admin.call("/start_hs"), admin.call("/get_started")) == ("ok", "1")
        assert not guest.reaches()


def test_a_switch_that_the_firewall_does_not_follow_is_an_error(ap, admin):
    # The real program tells by its name what it is to be.
    only_lists = """case "$*" in *" -L "*) exec bash -c 'exec -a iptables "$0.real" "$@"' "$0" "$@" ;; esac; exit 1"""
    for switch, back in ("/stop_hs", "/start_hs"), ("/start_hs", "/stop_hs"):
        with replaced(ap, "/usr/sbin/iptables", only_lists):
            assert admin.call(switch) == "error"
        assert (admin.call(back), admin.call(switch)) == ("ok", "ok")


def test_the_uplink_takes_each_mode(ap, admin):
    address = ap.wan_address
    static = dict(protocol="static", ipaddr=address, netmask="255.255.255.0", gateway="192.168.77.1")
    modem = dict(protocol="3g", modemproto="qmi", device="cdc-wdm0", apn="net", user="u", pin="1234")
    for variables, shown in [
        (static, f"static, {address}, 255.255.255.0, 192.168.77.1, , "),
        (dict(protocol="pppoe", user="me", password="p&w 'x'"), "pppoe, me, p&w 'x', , , "),
        (modem, "qmi, net, /dev/cdc-wdm0, u, !empty!!, 1234"),
        (dict(protocol="3g", modemproto="rndis"), "rndis, !empty!!, usb0, !empty!!, !empty!!, !empty!!"),
        (dict(protocol="dhcp"), "dhcp, !empty!!, eth0.2, !empty!!, !empty!!, !empty!!"),
    ]:
        mark = len(ap.calls())
        assert admin.call("/set_network", op_mode=0, **variables) == "ok"
        assert admin.call("/get_network") == shown
        assert tools_run(ap, mark) == ["ifup wan"]
        assert ap.output("uci", "changes", "network") == ""
    with nothing_changes(ap):
        assert admin.call("/set_network", protocol="wifi") == "ok"
    wait_until(lambda: ap.wan_address == address, "the uplink's lease")
