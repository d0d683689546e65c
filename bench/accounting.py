"""One pass of the running daemon's timer against the two listings that it cannot do without."""

import subprocess

from lab import PROJECT, wait_until

from .hotspots import HERE, hotspot, run_bare
from .result import Result, medians

SESSIONS = 1000
LISTINGS = [f"iptables -w -v -n -x -t mangle -L {chain}" for chain in ("POSTROUTING", "PREROUTING")]
STOPWATCH = PROJECT / "build/stopwatch.so"


def passes(ap):
    """The lengths of the passes that ran the listings and no other chore's commands."""
    lines = map(str.split, (ap.directory / "passes").read_text().splitlines())
    return [float(length) for started, length in lines if int(started) == len(LISTINGS)]


def next_pass(ap):
    """Returns just after a pass, so the bare listings that follow have the firewall to themselves."""
    seen = len(passes(ap))
    return wait_until(lambda: passes(ap)[seen:], "an accounting pass")[0]


def measure():
    subprocess.run(["cc", "-O2", "-Wall", "-shared", "-fPIC", "-o", STOPWATCH, HERE / "stopwatch.c"], check=True)
    # Speed limits are nothing to a pass, and would only take long to set up.
    with hotspot(SESSIONS, speeds="|", preload=STOPWATCH) as site:
        (site.ap.directory / "passes").touch()
        ours, bare = medians(25, lambda: next_pass(site.ap), lambda: run_bare(site.ap, LISTINGS))
    return {"tick_ratio": Result(f"accounting pass, {SESSIONS} sessions", "ms", ours, bare, "its listings, bare")}
