"""Runs a hotspot site in namespaces. Give sites different names to run several at once."""

import argparse
import fcntl
import os
import signal
import sys
import time
import traceback

from . import build
from .access_point import ADMIN_PASSWORD
from .namespaces import ENVIRONMENT
from .site import Site

SITES = build.PROJECT / "build/sites"
USER, PASSWORD = "guest", "guest"


class Registration:
    """A site's name. Its owner holds the lock and writes its id there; the link leads to the site's directory."""

    def __init__(self, name):
        SITES.mkdir(parents=True, exist_ok=True)
        self.name = name
        self.link = SITES / name
        self._lock = open(SITES / f"{name}.lock", "a+")

    def take(self, wait=False):
        try:
            fcntl.flock(self._lock, fcntl.LOCK_EX | (0 if wait else fcntl.LOCK_NB))
        except BlockingIOError:
            return False
        self.link.unlink(missing_ok=True)
        self._lock.truncate(0)
        return True

    def claim(self):
        """Makes this process the owner, which `down` ends."""
        signal.signal(signal.SIGTERM, lambda *_: sys.exit())
        print(os.getpid(), file=self._lock, flush=True)

    def owner(self):
        self._lock.seek(0)
        return int(self._lock.read())


def keep_running(site):
    """Boots every access point that asks for a restart, until the process is told to end."""
    while True:
        time.sleep(0.5)
        for ap in site.aps:
            if ap.rebooted:
                ap.power_on()
                ap.boot(wait=False)


def own_site(arguments, registration, report_ready):
    registration.claim()
    with Site(arguments.aps, arguments.guests, arguments.memory) as site:
        registration.link.symlink_to(site.directory)
        site.radius.add_user(USER, PASSWORD)
        site.boot_base() if arguments.base_only else site.boot()
        print("Hosts:", *(host.name for host in [*site.aps, *site.guests, site.internet]))
        print(f"Logs: {registration.link}/HOST/")
        print(f"Guests log in as {USER} / {PASSWORD}; the administrator is admin / {ADMIN_PASSWORD}.", flush=True)
        report_ready()
        keep_running(site)


def leave_terminal():
    os.setsid()
    nowhere = os.open(os.devnull, os.O_RDWR)
    for stream in range(3):
        os.dup2(nowhere, stream)


def up(arguments):
    registration = Registration(arguments.site)
    if not registration.take():
        return f'The site "{arguments.site}" is up already.'
    reader, writer = os.pipe()
    if os.fork():
        os.close(writer)
        return 0 if os.read(reader, 1) else 1
    try:
        own_site(arguments, registration, lambda: (leave_terminal(), os.write(writer, b".")))
    except Exception:
        traceback.print_exc()
    return 1


def run_on_host(arguments):
    registration = Registration(arguments.site)
    entry = registration.link / arguments.host / "entry"
    if registration.take():
        return f'The site "{arguments.site}" is not up.'
    if not entry.exists():
        return f'There is no host "{arguments.host}".'
    in_same_directory = ["/bin/sh", "-c", 'cd "$0" 2>/dev/null; exec "$@"', os.getcwd()]
    words = [*entry.read_text().split("\0"), *in_same_directory, *(arguments.command or ["sh"])]
    for ignored_by_python in (signal.SIGPIPE, signal.SIGXFSZ):
        signal.signal(ignored_by_python, signal.SIG_DFL)
    os.execve(words[0], words, {**ENVIRONMENT, "TERM": os.environ.get("TERM", "dumb")})


def down(arguments):
    registration = Registration(arguments.site)
    if not registration.take():
        os.kill(registration.owner(), signal.SIGTERM)
        registration.take(wait=True)


def parser():
    top = argparse.ArgumentParser(prog="lab/lab", description=__doc__)
    top.add_argument("--site", default=os.environ.get("KELVARO_SITE", "default"), help="or set KELVARO_SITE")
    commands = top.add_subparsers(required=True)

    def command(name, function, summary):
        added = commands.add_parser(name, help=summary)
        added.set_defaults(function=function)
        return added

    starting = command("up", up, "build if need be, start a site and return when it serves")
    starting.add_argument("--aps", type=int, choices=range(1, 90), default=1, metavar="N")
    starting.add_argument("--guests", type=int, default=1, metavar="N")
    starting.add_argument("--memory", type=float, default=128, metavar="MB")
    starting.add_argument("--base-only", action="store_true", help="start neither the daemon nor the watchdog")
    running = command("exec", run_on_host, "run a command as the root of ap1, guest1, internet or another host")
    running.add_argument("host")
    running.add_argument("command", nargs=argparse.REMAINDER)
    command("down", down, "end the site and leave nothing behind")
    building = command("build", lambda arguments: build.build(arguments.preset), "build with the lab's update key")
    building.add_argument("preset", nargs="?", default="dev")
    return top


def main():
    arguments = parser().parse_args()
    return arguments.function(arguments)
