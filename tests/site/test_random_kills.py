"""The daemon is killed at random moments of a busy day, and a reload puts everything right each time."""

import contextlib
import itertools
import random
import time
from concurrent.futures import ThreadPoolExecutor

import crowd
from administration import replaced
from kernel_state import whole_firewall
from lab.access_point import CONFIGURATION
from lab.administrator import Administrator

# Every start has seconds of pauses, so several sites share the kills.
SITES, KILLS_PER_SITE = 3, 17
DEVICE_LIST = "/etc/devwhitelist.txt"
UNKNOWN = object()

# Most of a start's time goes into asking the stand-in for settings, which here never change.
REMEMBERING_UCI = """
answer="/tmp/uci $*"
if [ ! -e "$answer" ]; then
    "$0.real" "$@" >"$answer.$$"
    echo "cat '$answer.$$'; exit $?" >"$answer.new" && mv "$answer.new" "$answer"
fi
. "$answer"
"""


class Visitor:
    """Logs in and out by turns. `user` is what the daemon last confirmed, unless a request has gone unanswered."""

    def __init__(self, guest):
        self.guest = guest
        self.user = None
        self.confirmed = 0

    def step(self):
        # Guests who rest show that a kill does not harm the bystanders.
        time.sleep(random.uniform(0, 0.3))
        if self.user is UNKNOWN:
            return
        wanted = None if self.user else random.choice(list(crowd.RATES))
        self.user = UNKNOWN
        with contextlib.suppress(OSError):
            if crowd.log_in(self.guest, wanted) if wanted else self._log_out():
                self.user = wanted
                self.confirmed += 1

    def _log_out(self):
        return self.guest.log_out().status == 302


def save_version(admin, number):
    devices = f"02:00:00:00:00:0{number}|" * 100
    return crowd.save_settings(admin, inactive=900 + number), admin.call("/set_dev_whitelist", dev_white_list=devices)


def saved_files(ap):
    return {(path, ap.read(path)) for path in (CONFIGURATION, DEVICE_LIST)}


def kill_during_reload(ap):
    mark = len(ap.syslog())
    ap.start_daemon(wait=False)
    ap.wait_for_log("Start ReloadHS", mark)
    time.sleep(random.uniform(0, 0.2))
    ap.kill_daemon()


def busy_saver(ap, admin):
    """Gives an action that saves two versions of the files by turns, and those versions."""
    whole_files = set()
    for number in (1, 2):
        assert save_version(admin, number) == ("ok", "ok")
        whole_files |= saved_files(ap)
    versions = itertools.cycle([1, 2])

    def save():
        time.sleep(0.02)
        with contextlib.suppress(OSError):
            save_version(admin, next(versions))

    return save, whole_files


def check_sessions(site, visitors):
    users = crowd.agreed_sessions(site)
    for visitor in visitors:
        assert visitor.user in (UNKNOWN, users.get(visitor.guest.address))
        visitor.user = users.get(visitor.guest.address)


def kill_again_and_again(site):
    crowd.boot_alone(site, reload=False)
    ap, admin, visitors = site.ap, Administrator(site.guest), [Visitor(guest) for guest in site.guests]
    empty_firewall = whole_firewall(ap)
    assert admin.log_in()
    save, whole_files = busy_saver(ap, admin)

    with replaced(ap, "/usr/sbin/uci", REMEMBERING_UCI):
        for kill in range(KILLS_PER_SITE):
            assert admin.log_in()
            with crowd.meanwhile(save, *(visitor.step for visitor in visitors)):
                time.sleep(random.uniform(0.1, 1.5))
                ap.kill_daemon()
            if kill % 6 == 0:
                kill_during_reload(ap)
            assert saved_files(ap) <= whole_files
            ap.start_daemon()
            check_sessions(site, visitors)

    assert any(visitor.confirmed for visitor in visitors)
    for guest in site.guests:
        guest.log_out()
    assert crowd.agreed_sessions(site) == {} and whole_firewall(ap) == empty_firewall


def test_sessions_rules_and_files_survive_kills_at_random_moments(new_site):
    sites = [new_site(guests=4) for _ in range(SITES)]
    with ThreadPoolExecutor(SITES) as pool:
        list(pool.map(kill_again_and_again, sites))
