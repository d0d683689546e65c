"""With peer mode off an access point is its own master, and talks to the controller service itself."""

import itertools

import pytest
from group import (
    GARDEN_FILE,
    IS_MASTER,
    MASTER_MAC,
    POINTS,
    SETTINGS_OK,
    garden_report,
    next_period,
    node_report,
    statistics,
)

from lab import services, wait_until
from lab.access_point import CONFIGURATION
from lab.peerlink.messages import STATISTICS, STATUS, mac_text

UPDATE_AVAILABLE, UPDATE_ORDER = 82, 83
push_numbers = itertools.count()


@pytest.fixture(scope="module")
def site(make_site):
    site = make_site()
    site.ap.configure(auto_update=0)
    site.ap.write(GARDEN_FILE, "#########\nvenue.example\n")
    site.updates.publish("1.0.23", services.firmware_image())
    return site.boot_daemon()


def push(site, fields):
    """Returns once the push has been applied, which the walled garden is the last to show."""
    entry = f"push{next(push_numbers)}.example\n"
    site.controller.push(site.ap.mac, {**fields, 48: entry})
    wait_until(lambda: site.ap.read(GARDEN_FILE).endswith(entry), "the push to be applied")


def upstream_lines(ap):
    return [line for line in ap.read("/etc/dnsmasq.conf").splitlines() if line.startswith("server=")]


def test_it_reports_and_serves_no_peers(site, ap):
    node_report(site, ap, fields={IS_MASTER: "1", MASTER_MAC: mac_text(ap.mac)})
    garden_report(site, ap, "venue.example\n")
    statistics(site, ap, fields={SETTINGS_OK: "0"})
    assert not ap.listens(4445, "udp")
    assert [call for call in ap.calls("date") if call[1].startswith("--set=20")]


def test_the_periods_follow_the_verdict_but_have_their_floors(site, ap):
    assert statistics(site, ap, len(site.controller.reports)).time - statistics(site, ap).time > 55
    site.controller.accept(5, 10)
    assert 10 < next_period(site, ap, STATISTICS, {SETTINGS_OK: "1"}) < 58
    assert next_period(site, ap, STATUS, {POINTS: ...}) > 20


def test_a_filter_address_alone_follows_the_stored_switch(site, ap):
    push(site, {27: "1"})
    push(site, {28: "192.0.2.53"})
    assert upstream_lines(ap) == ["server=192.0.2.53"]
    push(site, {27: "0"})
    push(site, {28: "192.0.2.54"})
    assert upstream_lines(ap) == []


def test_unsound_values_are_skipped(site, ap):
    def stored():
        return [ap.read(path) for path in (CONFIGURATION, "/etc/dnsmasq.conf", "/etc/config/wireless")]

    before, mark = stored(), len(ap.syslog())
    push(site, {17: "x" * 52, 28: "1.1.1.1\nlog-queries", 36: "9\nis_radius=1"})
    assert stored() == before
    assert len(ap.logged("PUSHED FIELD .* SKIPPED", mark)) == 3


def test_a_kick_ends_the_session(site, ap, guest):
    site.radius.add_user("ann", "secret")
    guest.log_in("ann", "secret")
    site.controller.kick(ap.mac, guest.mac)
    site.radius.wait_for_accounting("Stop", "ann")
    wait_until(lambda: not guest.reaches(), "the guest to be shut out")


def test_an_update_order_makes_way_for_the_watchdog(site, ap, guest):
    # The daemon first looks for firmware five minutes after its start.
    site.controller.wait_for(STATUS, {UPDATE_AVAILABLE: "1"}, timeout=600)
    guest.log_in("ann", "secret")
    site.controller.push(ap.mac, {UPDATE_ORDER: "1"})
    wait_until(lambda: not ap.daemon_pids(), "the daemon to leave")
    site.radius.wait_for_accounting("Stop", "ann", count=2)

    ap.spawn("/usr/sbin/kwatch", "-s")
    assert wait_until(lambda: ap.flashed, "the flash", timeout=180) == services.firmware_image()
