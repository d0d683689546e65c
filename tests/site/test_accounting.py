"""Sessions are metered, and end when a limit is reached."""

import threading

import pytest

from kernel_state import download_limits, quota_objects, quota_rules, rules_by_address
from lab import holds_for, wait_until

IDLE_SECONDS = 10
DAY = 24 * 60 * 60


@pytest.fixture(scope="module")
def site(make_site):
    site = make_site()
    site.ap.configure(max_inactive_time=IDLE_SECONDS)
    return site.boot_daemon(shiftable_clock=True)


@pytest.fixture(autouse=True)
def logs_out(guest):
    """So that a test that fails leaves the next one a guest that can log in."""
    yield
    guest.log_out()


def log_in(site, user, limits):
    site.radius.add_user(user, "secret", limits)
    site.guest.log_in(user, "secret")


def stop_record(site, user):
    """Also waits until the guest is shut out."""
    record = site.radius.wait_for_accounting("Stop", user)
    ap = site.ap
    wait_until(lambda: rules_by_address(ap) == quota_rules(ap) == quota_objects(ap) == {}, "the rules to go")
    assert not site.guest.reaches()
    return record


def test_a_session_ends_on_time(site, guest):
    log_in(site, "timed", {"Session-Timeout": 8})
    wait_until(lambda: not guest.reaches(), "the guest to be shut out")
    stop = stop_record(site, "timed")
    assert stop["Acct-Terminate-Cause"] == "Session-Timeout" and stop["Acct-Session-Time"] >= 8


def test_a_session_ends_when_its_guest_falls_silent(site, guest):
    log_in(site, "idle", {})
    assert holds_for(lambda: guest.reaches(timeout=30), IDLE_SECONDS + 2)
    stop = stop_record(site, "idle")
    assert stop["Acct-Terminate-Cause"] == "Idle-Timeout" and stop["Acct-Session-Time"] >= 2 * IDLE_SECONDS


def test_a_session_is_throttled_near_its_quota_and_ends_on_it(site, ap, guest):
    # The throttle comes with two seconds' worth left: 2,560,000 bytes.
    quota = 4_000_000
    log_in(site, "metered", {"Mikrotik-Rate-Limit": "5M/5M", "Mikrotik-Total-Limit": quota})
    assert download_limits(ap) == {guest.address: "5Mbit"}
    guest.http("http://198.51.100.1/bytes/1500000")
    wait_until(lambda: "rate 512Kbit" in ap.output("tc class show dev br-lan"), "the throttle")
    assert guest.measure("download", seconds=8) == pytest.approx(512, rel=0.15)

    with guest.spawn("curl", "--silent", "--output", "/dev/null", f"http://198.51.100.1/bytes/{quota}"):
        stop = stop_record(site, "metered")
    assert stop["Acct-Terminate-Cause"] == "Session-Timeout"
    assert stop["Acct-Input-Octets"] + stop["Acct-Output-Octets"] >= quota


def download_rate(guest, size=30_000_000):
    """The kbit/s of one download, cut off after ten seconds."""
    options = ["--silent", "--output", "/dev/null", "--max-time", 10, "--write-out", "%{speed_download}"]
    rate = guest.run("curl", *options, f"http://198.51.100.1/bytes/{size}", check=False).stdout
    return float(rate) * 8 / 1000


def test_a_quota_without_a_rate_limit_goes_at_the_full_speed_of_the_lan(site, ap, guest):
    log_in(site, "free", {})
    unmetered = download_rate(guest)
    guest.log_out()

    # Slowed to 512kbit, this guest would wait 26 minutes for what it bought.
    log_in(site, "roomy", {"Mikrotik-Total-Limit": 100_000_000})
    metered = download_rate(guest)
    assert metered > 0.5 * unmetered and metered > 50_000, (metered, unmetered)
    assert download_limits(ap) == {}
    assert quota_rules(ap) == {guest.address: ["d", "s"]}
    counted, quota = quota_objects(ap)[guest.address]
    assert quota == 100_000_000 and counted > 1_000_000
    assert guest.reaches() and site.radius.accounting("Stop", "roomy") == []
    guest.log_out()
    assert quota_rules(ap) == quota_objects(ap) == {}


def test_a_quota_without_a_rate_limit_holds_at_the_full_speed_of_the_lan(site, ap, guest):
    quota = 3_000_000
    log_in(site, "unlimited", {"Mikrotik-Total-Limit": quota})
    with guest.spawn("curl", "--silent", "--output", "/tmp/got", "http://198.51.100.1/bytes/50000000"):
        stop = stop_record(site, "unlimited")
    assert stop["Acct-Terminate-Cause"] == "Session-Timeout"
    assert quota <= stop["Acct-Input-Octets"] + stop["Acct-Output-Octets"] <= 1.1 * quota
    assert int(guest.output("stat", "--format=%s", "/tmp/got")) <= 1.1 * quota


def test_a_quota_holds_while_another_guest_comes_and_goes(site, ap, guest):
    """Each login and logout changes the filter table, which iptables replaces whole."""
    quota = 20_000_000
    site.radius.add_user("passer", "secret")
    passer = site.add_guest(ap)
    done, changes = threading.Event(), []

    def come_and_go():
        while not done.is_set() and len(changes) < 20:
            passer.log_in("passer", "secret")
            passer.log_out()
            changes.append(1)

    log_in(site, "watched", {"Mikrotik-Total-Limit": quota})
    comings = threading.Thread(target=come_and_go)
    comings.start()
    try:
        wait_until(lambda: changes, "the other guest to come and go")
        with guest.spawn("curl", "--silent", "--output", "/tmp/got", "http://198.51.100.1/bytes/200000000"):
            stop = stop_record(site, "watched")
    finally:
        done.set()
        comings.join()
    assert len(changes) >= 2
    assert stop["Acct-Terminate-Cause"] == "Session-Timeout"
    assert quota <= stop["Acct-Input-Octets"] + stop["Acct-Output-Octets"] <= 1.1 * quota
    assert int(guest.output("stat", "--format=%s", "/tmp/got")) <= 1.1 * quota


def test_interim_updates_arrive_and_jumps_of_the_wall_clock_change_nothing(site, ap, guest):
    log_in(site, "long", {"Session-Timeout": 3600, "Acct-Interim-Interval": 60})
    for shift in (DAY, -DAY):
        ap.shift_clock(shift)
        assert holds_for(lambda: guest.reaches(timeout=30), 4)
    wait_until(lambda: guest.reaches() and site.radius.accounting("Interim-Update", "long"), "the update", timeout=120)

    (update,) = site.radius.accounting("Interim-Update", "long")
    assert 60 <= update["Acct-Session-Time"] < 120 and update["Acct-Output-Octets"] > 0
    assert update["Acct-Session-Id"] == site.radius.accounting("Start", "long")[0]["Acct-Session-Id"]
    assert site.radius.accounting("Stop", "long") == []
    guest.log_out()
