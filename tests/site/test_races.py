"""Everything that can happen to a group happens at once, under ThreadSanitizer, whose reports fail the test."""

import itertools
import time
from collections import Counter

from group import wait_for_group

import crowd
from lab import settings, wait_until
from lab.administrator import Administrator
from lab.peerlink.messages import mac_text

ROUNDS = 4
SSID = 17
SHOWN = ("/get_uptime", "/get_users_stat", "/get_radius_stat", "/get_wifi_ssid", "/get_network", "/get_whitelist")


def comer(guest, scheme):
    """Gives the action of a guest who browses, logs in, looks at its status and leaves."""

    def come_and_go():
        crowd.is_logged_in(guest)
        crowd.log_in(guest, "shaped", scheme)
        crowd.is_logged_in(guest)
        guest.log_out()
        time.sleep(0.2)

    return come_and_go


def outcast(site, ap, guest):
    def come_and_be_disconnected():
        crowd.log_in(guest, "unshaped")
        site.radius.radclient(ap, "disconnect", {"Framed-IP-Address": guest.address}, timeout=30)

    return come_and_be_disconnected


def roamer(site, guest):
    route = itertools.cycle(reversed(site.aps))

    def walk_on():
        ap, legs = next(route), len(site.radius.accounting("Start", "roamer"))
        guest.join(ap, renew=False)
        guest.reaches()
        ap.run(f"printf '|{mac_text(guest.mac)}|' >/tmp/hostapd_macs")
        try:
            site.radius.wait_for_accounting("Start", "roamer", legs + 1, timeout=15)
        except TimeoutError:
            # A message of the peer link is sent once, and a link between such busy access points may be down.
            crowd.log_in(guest, "roamer")

    return walk_on


def administrator(site, guest):
    admin, numbers = Administrator(guest), itertools.count(900)
    assert admin.log_in()
    group = {"master_slave": 1, "controller_addr": settings()["CONTROLLER_HOST"], "controller_port": 4446}

    def save_and_look():
        number = next(numbers)
        assert crowd.save_settings(admin, inactive=number, **group) == "ok"
        assert admin.call("/set_dev_whitelist", dev_white_list=f"192.0.2.{number % 250}|") == "ok"
        assert admin.call("/set_wifi", ssid=f"Bar {number}", disabled=0, count=1, chnl0=-1) == "ok"
        for ap in site.aps:
            site.controller.push(ap.mac, {SSID: f"Lobby {number}"})
        for route in SHOWN:
            admin.call(route)
        time.sleep(1)

    return save_and_look


def test_logins_logouts_disconnects_saves_and_roaming_at_once(new_site):
    site = new_site(aps=2, guests=7, preset="tsan")
    crowd.add_accounts(site)
    site.radius.add_user("roamer", "secret")
    for ap in site.aps:
        ap.configure(master_slave=1)
    site.boot_daemon(reload=False)
    wait_for_group(site, site.aps)
    walker, *others = site.guests
    actions = [roamer(site, walker)]
    for ap, scheme, guests in zip(site.aps, ("http", "https"), (others[:3], others[3:])):
        for guest in guests:
            guest.join(ap)
        actions += [comer(guests[0], scheme), outcast(site, ap, guests[1]), administrator(site, guests[2])]
    walker.log_in("roamer", "secret")

    def all_have_had_their_rounds():
        stops = Counter((stop["NAS-Identifier"], stop["User-Name"]) for stop in site.radius.accounting("Stop"))
        return len(stops) == 3 * len(site.aps) and min(stops.values()) >= ROUNDS

    with crowd.meanwhile(*actions):
        wait_until(all_have_had_their_rounds, "every kind of ending at each access point", timeout=900)
    assert all(ap.serving for ap in site.aps)
