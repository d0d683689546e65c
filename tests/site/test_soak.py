"""Thousands of sessions leave nothing behind."""

import re
from concurrent.futures import ThreadPoolExecutor

import crowd
from kernel_state import whole_firewall
from lab import wait_until

GUESTS = 4
SESSIONS = 2000
# Meanwhile each web worker comes to own the stack and the buffers that it then keeps.
WARM_UP = 600
# The heap still grows by a step now and then. A leak of 200 bytes a session is more than this.
SLACK_KB = 256


def run_sessions(site, count):
    def come_and_go(guest):
        for number in range(count // GUESTS):
            user, scheme = "unshaped" if number % 4 else "shaped", "http" if number % 5 else "https"
            assert crowd.log_in(guest, user, scheme)
            assert guest.log_out().status == 302

    with ThreadPoolExecutor(GUESTS) as pool:
        list(pool.map(come_and_go, site.guests))


def holdings(ap, pid):
    return {
        "descriptors": ap.output(f"ls /proc/{pid}/fd").split(),
        "threads": ap.output(f"ls /proc/{pid}/task").split(),
        "children": ap.output(f"grep -l '^PPid:.{pid}$' /proc/[0-9]*/status", check=False).split(),
    }


def least_holdings(ap, pid):
    """The timer has a child and a pipe for a part of every second."""
    samples = [holdings(ap, pid) for _ in range(10)]
    return {kind: min(len(sample[kind]) for sample in samples) for kind in samples[0]}


def own_rules(ap):
    """Less the walled garden, to which the DNS server adds whenever a whitelisted name is looked up."""
    return [rule for rules in whole_firewall(ap).values() for rule in rules if not re.match(r"-A \w+_WHITELIST ", rule)]


def memory_kb(ap, pid):
    return int(re.search(r"RssAnon:\s+(\d+)", ap.read(f"/proc/{pid}/status"))[1])


def test_the_daemon_and_the_kernel_end_where_they_began(new_site):
    site = new_site(guests=GUESTS)
    ap = site.ap
    # glibc keeps freed blocks for each thread, and these caches fill as slowly as a leak would. The device has none.
    ap.environment["GLIBC_TUNABLES"] = "glibc.malloc.tcache_count=0"
    crowd.boot_alone(site)
    (pid,) = ap.daemon_pids()
    firewall, held = own_rules(ap), least_holdings(ap, pid)
    run_sessions(site, WARM_UP)
    warm = memory_kb(ap, pid)
    run_sessions(site, SESSIONS - WARM_UP)

    site.radius.wait_for_accounting("Stop", count=SESSIONS)
    wait_until(lambda: least_holdings(ap, pid) == held, f"the daemon to hold no more than {held}")
    assert crowd.agreed_sessions(site) == {} and own_rules(ap) == firewall
    assert memory_kb(ap, pid) <= warm + SLACK_KB
