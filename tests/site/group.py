"""What the tests of the access-point group share."""

import re

from lab import wait_until
from lab.peerlink.messages import STATISTICS, STATUS, mac_text

MAC, POINTS, WAN_ADDRESS, IS_MASTER, MASTER_MAC, CUSTOM_GARDEN, SETTINGS_OK = 12, 11, 14, 16, 10, 48, 86
GARDEN_FILE = "/etc/whitelist.txt"


def boot_group(site):
    """Boots the access points in peer mode, and returns once each one's reports reach the controller."""
    for ap in site.aps:
        ap.configure(master_slave=1)
    site.boot_daemon()
    wait_for_group(site, site.aps)
    return site


def last_logged(ap, pattern):
    lines = ap.logged(pattern)
    return re.search(pattern, lines[-1])[1] if lines else None


def strongest(aps):
    return max(aps, key=lambda ap: float(last_logged(ap, r"BENCH POINTS: (\S+)")))


def slaves(aps):
    return [ap for ap in aps if ap is not strongest(aps)]


def elections(site):
    return [ap.logged("(MASTER|SLAVE) IS") for ap in site.aps]


def wait_for_master(aps):
    """Gives the one with the most points, once all of them have elected it."""
    master = strongest(aps)
    address = master.wan_address

    def agreed():
        return all(last_logged(ap, r"MASTER IS : (\S+)") == address for ap in aps)

    wait_until(agreed, f"all to elect {master.name}", timeout=180)
    return master


def wait_for_group(site, aps):
    """Gives the master, once it alone is linked to the controller and has passed on statistics of all."""
    master = wait_for_master(aps)
    address = master.wan_address
    wait_until(lambda: [ip for ip, _ in site.controller.links] == [address], f"only {master.name} to link", 180)
    site.controller.accept(15, 30)
    mark = len(site.controller.reports)
    for ap in aps:
        assert statistics(site, ap, mark).link[0] == address
    return master


def statistics(site, ap, since=0, fields=None):
    return site.controller.wait_for(STATISTICS, {MAC: mac_text(ap.mac), **(fields or {})}, since)


def node_report(site, ap, since=0, fields=None):
    return site.controller.wait_for(STATUS, {MAC: mac_text(ap.mac), POINTS: ..., **(fields or {})}, since)


def garden_report(site, ap, entries, since=0):
    return site.controller.wait_for(STATUS, {MAC: mac_text(ap.mac), CUSTOM_GARDEN: entries}, since)


def next_period(site, ap, message_type, fields):
    """The seconds between the next two such reports about an access point."""
    mark = len(site.controller.reports)

    def reports():
        return site.controller.received(message_type, {MAC: mac_text(ap.mac), **fields}, mark)

    wait_until(lambda: len(reports()) >= 2, "two reports", timeout=200)
    first, second = reports()[:2]
    return second.time - first.time
