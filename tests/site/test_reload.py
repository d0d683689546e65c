"""After a kill at any moment and a new start, the sessions and the kernel's rules agree."""

import contextlib

import pytest

from kernel_state import (
    DEVICE_RULES,
    GUEST_RULES,
    byte_counters,
    download_limits,
    quota_objects,
    quota_rules,
    rules_by_address,
    whole_firewall,
)
from lab import wait_until

BACKUP = "/tmp/backup_users.txt"
QUOTA = 50_000_000
FAST_QUOTA = 20_000_000

# Kills whoever runs a command that holds the text in /tmp/fatal.
TREACHEROUS_IPTABLES = """#!/bin/sh
if [ -e /tmp/fatal ] && echo "$*" | grep -qFf /tmp/fatal; then
    rm /tmp/fatal
    exec kill -KILL $PPID
fi
exec xtables-legacy-multi iptables "$@"
"""


@pytest.fixture(scope="module")
def site(make_site):
    site = make_site(guests=3)
    # Without a public address there is no peer link, whose set-up would add 20 s to each of the many starts.
    site.address_lookup.replies["/"] = b""
    site.ap.write("/etc/devwhitelist.txt", site.guests[2].mac + "\n")
    site.ap.write("/usr/sbin/iptables", TREACHEROUS_IPTABLES, mode=0o755)
    limits = {"Mikrotik-Rate-Limit": "8M/9M", "Session-Timeout": 3600, "Mikrotik-Total-Limit": QUOTA}
    site.radius.add_user("ann", "secret", limits)
    site.radius.add_user("b|ob", "secret")
    site.radius.add_user("cy", "secret", {"Acct-Interim-Interval": 60})
    site.radius.add_user("dot", "secret", {"Mikrotik-Total-Limit": FAST_QUOTA})
    return site.boot_daemon()


@pytest.fixture(autouse=True)
def everyone_logs_out(site):
    yield
    for guest in site.guests[:2]:
        guest.log_out()


def reload(ap):
    ap.kill_daemon()
    ap.start_daemon()


@contextlib.contextmanager
def killed_at(ap, command):
    ap.write("/tmp/fatal", command)
    yield
    wait_until(lambda: not ap.exists("/tmp/fatal") and not ap.daemon_pids(), "the daemon's death")


def saved_limits(ap):
    """The seconds and bytes that the backup leaves its one session."""
    return tuple(map(int, ap.read(BACKUP).split("|")[5:7]))


def test_a_guest_keeps_what_was_left_and_its_old_bytes_are_not_charged_again(site, ap, guest):
    guest.log_in("ann", "secret")
    guest.http("http://198.51.100.1/bytes/2000000")
    wait_until(lambda: saved_limits(ap)[1] < QUOTA - 2_000_000, "the download to be saved")
    ap.kill_daemon()
    seconds, quota = saved_limits(ap)
    assert seconds < 3600

    ap.start_daemon()
    assert sum(byte_counters(ap, guest.address)) < 100_000
    assert guest.reaches(timeout=30)
    wait_until(lambda: saved_limits(ap)[0] != seconds, "the next backup")
    seconds_now, quota_now = saved_limits(ap)
    assert seconds - 120 < seconds_now < seconds and quota - 100_000 < quota_now < quota


@pytest.mark.parametrize("flushed", [False, True], ids=["firewall kept", "firewall flushed"])
def test_each_session_comes_back_with_one_set_of_rules(site, ap, flushed):
    ann, bob, _ = site.guests
    ann.log_in("ann", "secret")
    bob.log_in("b|ob", "secret")
    stops = len(site.radius.accounting("Stop", "b|ob"))
    ap.kill_daemon()
    if flushed:
        ap.run("/etc/init.d/firewall", "restart")
    ap.start_daemon()

    assert rules_by_address(ap) == {ann.address: GUEST_RULES, bob.address: GUEST_RULES}
    assert quota_rules(ap) == {ann.address: ["d", "s"]} and quota_objects(ap)[ann.address][1] <= QUOTA
    assert download_limits(ap) == {ann.address: "9Mbit"}
    assert ann.reaches(timeout=30) and bob.reaches(timeout=30)
    assert not any("!fw3" in rule for rule in ap.rules("filter", "FORWARD"))

    ann.log_out()
    bob.log_out()
    assert rules_by_address(ap) == quota_rules(ap) == quota_objects(ap) == download_limits(ap) == {}
    site.radius.wait_for_accounting("Stop", "b|ob", stops + 1)


def test_a_login_that_was_cut_short_is_finished_and_so_is_a_logout(ap, guest):
    with killed_at(ap, "-I POST_HSDEV"):
        guest.log_in("ann", "secret", wait=False)
    ap.start_daemon()
    assert rules_by_address(ap) == {guest.address: GUEST_RULES} and download_limits(ap) == {guest.address: "9Mbit"}
    assert quota_rules(ap) == {guest.address: ["d", "s"]} and guest.address in quota_objects(ap)

    with killed_at(ap, "-D PRE_HSDEV"):
        guest.log_out()
    ap.start_daemon()
    assert rules_by_address(ap) == {} and download_limits(ap) == {}
    assert not guest.reaches()


def test_a_reload_keeps_what_the_kernel_counted_of_a_quota(site, ap, guest):
    guest.log_in("dot", "secret")
    assert quota_rules(ap) == {guest.address: ["d", "s"]} and quota_objects(ap)[guest.address][1] == FAST_QUOTA
    guest.http("http://198.51.100.1/bytes/12000000")
    wait_until(lambda: saved_limits(ap)[1] < FAST_QUOTA - 12_000_000, "the download to be saved")
    reload(ap)
    assert quota_rules(ap) == {guest.address: ["d", "s"]} and guest.reaches(timeout=30)
    counted, quota = quota_objects(ap)[guest.address]
    assert quota == FAST_QUOTA and counted > 12_000_000

    # Counted from the start again, the rules would let the whole download pass before the accounting pass ends it.
    with guest.spawn("curl", "--silent", "--output", "/tmp/rest", f"http://198.51.100.1/bytes/{FAST_QUOTA}"):
        stop = site.radius.wait_for_accounting("Stop", "dot")
    assert stop["Acct-Terminate-Cause"] == "Session-Timeout"
    assert FAST_QUOTA <= stop["Acct-Input-Octets"] + stop["Acct-Output-Octets"] <= 1.1 * FAST_QUOTA
    assert int(guest.output("stat", "--format=%s", "/tmp/rest")) <= 1.1 * FAST_QUOTA - 12_000_000
    assert quota_rules(ap) == quota_objects(ap) == {}


@pytest.mark.parametrize("command", ["-X FORW_HSDEV", "-P FORWARD DROP", "-N FORW_HSDEV"])
def test_a_firewall_that_was_left_half_built_is_built_again(ap, guest, command):
    def rebuild():
        ap.kill_daemon()
        ap.run("iptables -t nat --flush PRE_LOGOFF")
        ap.start_daemon(wait=False)

    rebuild()
    ap.wait_serving()
    guest.log_in("ann", "secret")
    whole = whole_firewall(ap)
    with killed_at(ap, command):
        rebuild()
    ap.start_daemon()
    assert whole_firewall(ap) == whole
    assert guest.reaches(timeout=30)


def test_an_admitted_device_stays_admitted_and_can_still_move(site, ap):
    device = site.guests[2]
    wait_until(device.reaches, "the device's admission")
    reload(ap)
    assert rules_by_address(ap) == {device.address: DEVICE_RULES}
    device.take_address("10.200.0.201")
    wait_until(device.reaches, "the device's admission at its new address")
    assert rules_by_address(ap) == {"10.200.0.201": DEVICE_RULES}


def test_a_normal_start_over_leftovers_lets_nobody_in_now_or_after_a_reload(ap, guest):
    guest.log_in("ann", "secret")
    ap.kill_daemon()
    ap.start_daemon(reload=False)
    assert rules_by_address(ap) == {} and download_limits(ap) == {}
    hooks = ap.rules("nat", "PREROUTING") + ap.rules("filter", "FORWARD")
    assert len(hooks) == len(set(hooks))
    reload(ap)
    assert not guest.reaches()


def test_a_reload_that_restores_sessions_does_not_tell_radius_that_they_ended(site, ap, guest):
    # FreeRADIUS's SQL accounting would close every open session of our NAS-IP-Address on an Accounting-On.
    guest.log_in("ann", "secret")
    wait_until(lambda: "ann|" in ap.read(BACKUP), "the session to be saved")
    announced = len(site.radius.accounting("Accounting-On"))
    reload(ap)
    assert guest.reaches(timeout=30)
    stops = len(site.radius.accounting("Stop", "ann"))
    guest.log_out()
    # The Accounting-On would have left before the web server took the logout.
    stop = site.radius.wait_for_accounting("Stop", "ann", count=stops + 1)
    assert stop["Acct-Terminate-Cause"] == "User-Request"
    assert len(site.radius.accounting("Accounting-On")) == announced

    # With nobody to restore, a reload says so as every start does.
    reload(ap)
    wait_until(lambda: len(site.radius.accounting("Accounting-On")) == announced + 1, "the Accounting-On")


def test_a_restored_session_goes_on_as_the_one_that_radius_knows(site, ap, guest):
    # Under a new id the server's record would never get its Stop: with SQL accounting and Simultaneous-Use the guest
    # would stay online for good. And a server's figures for a session must never go back.
    guest.log_in("cy", "secret")
    (start,) = site.radius.accounting("Start", "cy")
    guest.http("http://198.51.100.1/bytes/2000000")
    wait_until(lambda: guest.reaches() and site.radius.accounting("Interim-Update", "cy"), "the update", timeout=120)
    reload(ap)
    assert guest.reaches(timeout=30)
    guest.log_out()

    stop = site.radius.wait_for_accounting("Stop", "cy")
    (interim,) = site.radius.accounting("Interim-Update", "cy")
    assert stop["Acct-Session-Id"] == start["Acct-Session-Id"] == interim["Acct-Session-Id"]
    assert len(site.radius.accounting("Start", "cy")) == 1
    assert interim["Acct-Output-Octets"] > 2_000_000
    for figure in ("Acct-Input-Octets", "Acct-Output-Octets", "Acct-Session-Time"):
        assert stop[figure] >= interim[figure] >= start[figure], figure
