"""Sites whose access point has the largest table of slots and a given number of sessions."""

import collections
import contextlib
import ipaddress
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

from lab import Site
from lab.access_point import DAEMON

HERE = Path(__file__).resolve().parent
USER = PASSWORD = "bench"
FIRST_SLOT = ipaddress.IPv4Address("10.200.0.1")
FIRST_BYSTANDER = ipaddress.IPv4Address("10.200.40.1")


def bystanders(count):
    """The addresses and MACs of guests who only take up room."""
    return [(FIRST_BYSTANDER + n, f"02:bb:00:00:{n // 256:02x}:{n % 256:02x}") for n in range(count)]


def saved_session(user, address, mac, speeds="|"):
    return f"{user}|{address}|{mac.upper().replace(':', '-')}|{speeds}|0|0|bench\n"


def session_rules(address):
    slot = int(ipaddress.IPv4Address(address)) - int(FIRST_SLOT)
    return [
        ("mangle", f"-I PREROUTING -s {address} -j MARK --set-mark {17000 + slot:#x}"),
        ("mangle", f"-I POSTROUTING -d {address} -j MARK --set-mark {10 + slot:#x}"),
        ("nat", f"-I PRE_HSDEV -s {address} -j ACCEPT"),
        ("nat", f"-I POST_HSDEV -d {address} -j ACCEPT"),
        ("filter", f"-I FORW_HSDEV -s {address} -j ACCEPT"),
        ("filter", f"-I FORW_HSDEV -d {address} -j ACCEPT"),
    ]


def leave_sessions_behind(site, count, speeds):
    """Makes it look as if the last run had had them, which spares the reload thousands of commands.

    The real guest has no limits and comes first, which puts its rules last: its packets pass everyone else's.
    """
    sessions = [(USER, site.guest.address, site.guest.mac)]
    sessions += [(f"user{address}", address, mac, speeds) for address, mac in bystanders(count - 1)]
    site.ap.write("/tmp/backup_users.txt", "".join(saved_session(*session) for session in sessions))
    tables = collections.defaultdict(str)
    for _, address, *_ in sessions:
        for table, rule in session_rules(address):
            tables[table] += f"{rule}\n"
    script = "".join(f"*{table}\n{rules}COMMIT\n" for table, rules in tables.items())
    site.ap.run("iptables-restore", "--wait", "--noflush", input=script)


def count_sessions(ap):
    return sum("-j MARK" in rule for rule in ap.rules("mangle", "PREROUTING"))


@contextlib.contextmanager
def hotspot(sessions, switched_on=True, speeds="2048kbit|1024kbit", preload=""):
    """The sessions come from a reload, and the site's guest has one of them."""
    with Site(memory=128) as site:
        ap = site.ap
        site.radius.add_user(USER, PASSWORD, {"Mikrotik-Rate-Limit": "1M/2M"})
        ap.configure(max_inactive_time=3600, autostart=int(switched_on))
        site.boot_daemon()
        if sessions:
            ap.kill_daemon()
            leave_sessions_behind(site, sessions, speeds)
            ap.spawn("env", f"LD_PRELOAD={preload}", DAEMON, "-r")
            ap.wait_serving(timeout=600)
        assert count_sessions(ap) == sessions, "the sessions were not restored"
        assert site.guest.reaches() == (sessions > 0 or not switched_on)
        yield site
        assert count_sessions(ap) == sessions, "sessions came or went during the measurement"


@contextlib.contextmanager
def side_by_side(*hotspots):
    """Starts them all at once, since a start is mostly pauses."""
    with contextlib.ExitStack() as stack:
        with ThreadPoolExecutor() as pool:
            sites = list(pool.map(stack.enter_context, hotspots))
        yield sites


def run_bare(ap, commands):
    """The milliseconds that command lines take on an access point with no daemon's work around them."""
    return float(ap.output("/usr/bin/python3", "-IS", HERE / "bare.py", input="\n".join(commands)))


def daemon_pid(ap):
    (pid,) = ap.daemon_pids()
    return pid
