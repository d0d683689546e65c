"""What the hotspot costs while nobody comes or goes: processor time, and a guest's forwarding rate."""

import functools
import os
import time

from .hotspots import daemon_pid, hotspot, side_by_side
from .result import Result, medians

MANY = 250


def processor_seconds(ap):
    """The daemon's and its commands'."""
    fields = ap.read(f"/proc/{daemon_pid(ap)}/stat").split()
    return sum(map(int, fields[13:17])) / os.sysconf("SC_CLK_TCK")


def idle_percent(ap):
    before, start = processor_seconds(ap), time.monotonic()
    time.sleep(4)
    return (processor_seconds(ap) - before) / (time.monotonic() - start) * 100


def megabits(site):
    return site.guest.measure("download", seconds=1) / 1000


def measure():
    with side_by_side(hotspot(0, switched_on=False), hotspot(1), hotspot(MANY)) as (off, lone, busy):
        (idle,) = medians(3, lambda: idle_percent(busy.ap))
        free, alone, among_many = medians(3, *(functools.partial(megabits, site) for site in (off, lone, busy)))
    return {
        "idle_cpu_percent": Result(f"idle CPU with its commands, {MANY} sessions", "%", idle),
        "forwarding_1": Result("one guest's download, 1 session", "Mbit/s", alone, free, "hotspot off"),
        "forwarding_250": Result(f"one guest's download, {MANY} sessions", "Mbit/s", among_many, free, "hotspot off"),
    }
