"""Guests and an administrator who all keep an access point busy at once."""

import contextlib
import threading
from concurrent.futures import ThreadPoolExecutor

from kernel_state import GUEST_RULES, download_limits, rules_by_address
from lab import settings

BACKUP = "/tmp/backup_users.txt"
RATES = {"shaped": "9Mbit", "unshaped": None}


def add_accounts(site):
    site.radius.add_user("shaped", "secret", {"Mikrotik-Rate-Limit": "8M/9M", "Session-Timeout": 3600})
    site.radius.add_user("unshaped", "secret")


def boot_alone(site, **options):
    """Without a public address there is no peer link, which spares every start its pause of 20 s."""
    site.ap.write("/usr/bin/wget", "#!/bin/sh\nexit 4\n", mode=0o755)
    add_accounts(site)
    return site.boot_daemon(**options)


def is_logged_in(guest):
    """What the daemon believes: it shows a status page or the way to the portal."""
    return {200: True, 302: False}[guest.http("http://10.200.0.1/").status]


def log_in(guest, user, scheme="http"):
    """Whether the daemon has said yes."""
    response = guest.http(f"{scheme}://10.200.0.1/linkloginonly", form={"username": user, "password": "secret"})
    return response.status == 200 and not response.text.startswith("Radius ")


def save_settings(admin, **changes):
    """Saves the hotspot's settings, and leaves it working."""
    shipped = settings()
    values = {
        "val": 1,
        "inactive": 900,
        "redir_url": shipped["PORTAL_URL"],
        "rad_secret": shipped["RADIUS_SECRET"],
        "radius_ip": shipped["RADIUS_ADDRESS_A"],
        "radius2_ip": shipped["RADIUS_ADDRESS_B"],
        "radius_timeout": 8000,
        "enbl_https_redir": 1,
    }
    return admin.call("/set_autostart", **values | changes)


def agreed_sessions(site):
    """The users by address, after checking that the daemon, its backup and the kernel all know the same ones."""
    records = [line.split("|") for line in site.ap.read(BACKUP).splitlines()]
    assert all(len(fields) == 13 for fields in records)
    users = {address: user for user, address, *_ in records}
    assert len(users) == len(records)
    assert {guest.address for guest in site.guests if is_logged_in(guest)} == set(users)
    assert rules_by_address(site.ap) == dict.fromkeys(users, GUEST_RULES)
    assert download_limits(site.ap) == {address: RATES[user] for address, user in users.items() if RATES[user]}
    return users


@contextlib.contextmanager
def meanwhile(*actions):
    """Repeats each action in a thread of its own. What one of them raises is raised when the block ends."""
    over = threading.Event()

    def repeat(action):
        while not over.is_set():
            action()

    with ThreadPoolExecutor(len(actions)) as pool:
        repeating = [pool.submit(repeat, action) for action in actions]
        try:
            yield
        finally:
            over.set()
            for thread in repeating:
                thread.result()
