"""A fresh access point, booted through its init scripts and then left to the watchdog and the supervision script."""

import re

import pytest

from lab import wait_until


@pytest.fixture(scope="module")
def site(make_site):
    site = make_site().boot()
    site.radius.add_user("ann", "secret")
    return site


def watchdogs(ap):
    return ap.pids("kwatch")


def test_it_boots_to_a_working_hotspot(site, ap, guest):
    assert site.portal.address in guest.resolve(guest.http("http://www.example/").headers["location"].split("/")[2])
    assert guest.http("http://10.200.0.1:8089/login.htm").status == 200
    assert not guest.reaches()
    guest.log_in("ann", "secret")

    ap.wait_for_log("ZZscript started")
    assert len(watchdogs(ap)) == 1
    assert not ap.logged("Kwatch is down")


def test_a_killed_daemon_comes_back_with_its_guests(site, ap, guest):
    if not guest.reaches():
        guest.log_in("ann", "secret")
    wait_until(lambda: ap.succeeds("grep", "-q", "ann", "/tmp/backup_users.txt"), "the session backup")
    mark = len(ap.syslog())
    ap.kill_daemon()
    assert guest.reaches()

    ap.wait_for_log("Kwatch: 0: Kelvaro restart done", since=mark, timeout=300)
    ap.wait_serving()
    assert re.findall(r"Kwatch: 0: count = (\d)", "\n".join(ap.syslog())) == list("0123456")
    assert guest.reaches()
    guest.log_out()
    site.radius.wait_for_accounting("Stop", "ann")
    ap.wait_for_log("Kwatch is down", since=mark)


def test_a_killed_watchdog_comes_back_and_leaves_the_daemon_alone(ap):
    (old,) = wait_until(lambda: ap.calls("pgrep")[-1][1] == "/usr/sbin/kelvaro" and watchdogs(ap), "a check")
    daemon, mark = ap.daemon_pids(), len(ap.calls())
    ap.run("kill", "-KILL", old)

    wait_until(lambda: set(watchdogs(ap)) - {old}, "a new watchdog")
    wait_until(lambda: ["pgrep", "/usr/sbin/kelvaro"] in ap.calls(since=mark), "its first check")
    assert ap.daemon_pids() == daemon
