"""Guests who log in and out without end on one access point, and whether the daemon's memory stays flat."""

import re
import threading
from concurrent.futures import ThreadPoolExecutor

from lab import Site

from .hotspots import PASSWORD, USER, daemon_pid
from .result import Result

# Several guests at once keep the pace of a busy venue, and spread the work over the web workers as it would be.
GUESTS = 6
# What grows after the warm-up is the C library's cache of freed blocks in each thread, which keeps at most seven of
# each small size and so fills and stops: in one run, 40 kB over the first 10,000 logins after these, and 4 kB over the
# last 15,000 of 30,000.
WARM_UP = 1_000
LOGINS = 10_000
SAMPLES = 10


def anonymous_kilobytes(ap):
    return int(re.search(r"RssAnon:\s*(\d+)", ap.read(f"/proc/{daemon_pid(ap)}/status"))[1])


def churn(guests, count):
    """Makes `count` logins, each followed by its logout, shared among the guests."""
    left = iter(range(count))
    lock = threading.Lock()

    def take_turn():
        with lock:
            return next(left, None) is not None

    def come_and_go(guest):
        while take_turn():
            reply = guest.log_in(USER, PASSWORD, wait=False)
            assert reply.status == 200 and b"Continue..." in reply.body, f"{guest.name} was not let in: {reply}"
            guest.log_out()

    with ThreadPoolExecutor(len(guests)) as pool:
        list(pool.map(come_and_go, guests))


def measure():
    with Site(guests=GUESTS, memory=128) as site:
        site.radius.add_user(USER, PASSWORD, {"Mikrotik-Rate-Limit": "1M/2M"})
        site.ap.configure(max_inactive_time=3600)
        site.boot_daemon()
        churn(site.guests, WARM_UP)
        warm = anonymous_kilobytes(site.ap)
        series = [warm]
        for _ in range(SAMPLES):
            churn(site.guests, LOGINS // SAMPLES)
            series.append(anonymous_kilobytes(site.ap))
        print("RssAnon in kB, every", LOGINS // SAMPLES, "logins:", *series, flush=True)
        assert not site.guest.reaches(), "a logout left its guest in"
    return {
        "churn_growth_kb": Result(f"RssAnon growth over {LOGINS:,} logins after {WARM_UP:,}", "kB", series[-1] - warm),
        "churn_warm_kb": Result(f"RssAnon after {WARM_UP:,} logins", "kB", warm),
    }
