"""While FreeRADIUS is away, what the access point has to tell it waits, and arrives once when it is back."""

import time

import pytest

from kernel_state import rules_by_address
from lab import wait_until

IDLE_SECONDS = 15
OUTAGE = 40  # seconds: past the longest wait between two sendings, several times over
QUIET = 20  # seconds in which a repeat would have come


@pytest.fixture(scope="module")
def site(make_site):
    site = make_site(guests=3)
    site.ap.configure(max_inactive_time=IDLE_SECONDS)
    return site.boot_daemon()


def test_the_stops_of_a_logout_a_time_limit_and_an_idle_end_during_an_outage_arrive_once(site, ap):
    users = {"idle": {}, "leaves": {}, "timed": {"Session-Timeout": 12}}
    guests = dict(zip(users, site.guests))
    for user, reply in users.items():
        site.radius.add_user(user, "secret", reply)
        guests[user].log_in(user, "secret")
    starts = {user: site.radius.wait_for_accounting("Start", user) for user in users}

    site.radius.stop()
    stopped = time.monotonic()
    guests["leaves"].log_out()
    wait_until(lambda: rules_by_address(ap) == {}, "every session to end", timeout=OUTAGE)
    time.sleep(max(0, stopped + OUTAGE - time.monotonic()))
    site.radius.start()

    stops = {user: site.radius.wait_for_accounting("Stop", user) for user in users}
    time.sleep(QUIET)
    assert {user: len(site.radius.accounting("Stop", user)) for user in users} == dict.fromkeys(users, 1)
    causes = {user: stop["Acct-Terminate-Cause"] for user, stop in stops.items()}
    assert causes == {"idle": "Idle-Timeout", "leaves": "User-Request", "timed": "Session-Timeout"}
    # The server dates each Stop by its delay, which covers the outage.
    for user, stop in stops.items():
        assert stop["Acct-Delay-Time"] >= OUTAGE - 20, user
        assert stop["Acct-Session-Id"] == starts[user]["Acct-Session-Id"]

    # While the server answered, nothing went twice, and nothing waited.
    assert {user: len(site.radius.auth_requests(user)) for user in users} == dict.fromkeys(users, 1)
    assert {user: len(site.radius.accounting("Start", user)) for user in users} == dict.fromkeys(users, 1)
    assert not any("Acct-Delay-Time" in start for start in starts.values())


def test_the_accounting_on_after_a_power_cut_during_an_outage_arrives_once(site, ap):
    announced = len(site.radius.accounting("Accounting-On"))
    site.radius.stop()
    ap.power_on()
    ap.boot_base()
    ap.start_daemon()
    time.sleep(OUTAGE)
    site.radius.start()

    site.radius.wait_for_accounting("Accounting-On", count=announced + 1)
    time.sleep(QUIET)
    records = site.radius.accounting("Accounting-On")
    assert len(records) == announced + 1
    assert records[-1]["Acct-Delay-Time"] >= OUTAGE
