"""A guest's login holds on every access point of the group, and so does its end."""

import itertools

import pytest
from group import boot_group, elections, slaves, strongest
from kernel_state import quota_objects

from lab import holds_for, wait_until
from lab.peerlink.messages import mac_text

SESSION_SECONDS = 3000
QUOTA = 500_000_000
# Holds up the first change of the rules for longer than the five seconds after which a silent link is given up.
SLOW_IPTABLES = """#!/bin/sh
case "$*" in *" -I "*) mkdir /tmp/was-slow 2>/dev/null && sleep 8 ;; esac
exec xtables-legacy-multi iptables "$@"
"""
user_numbers = itertools.count(1)


@pytest.fixture(scope="module")
def site(make_site):
    return boot_group(make_site(aps=3, guests=0, preset="asan"))


class Visitor:
    """A new guest with an account of its own."""

    def __init__(self, site):
        self.site = site
        self.guest = site.add_guest()
        self.mac = mac_text(self.guest.mac)
        self.user = f"user{next(user_numbers)}"
        site.radius.add_user(self.user, "secret", {"Session-Timeout": SESSION_SECONDS, "Mikrotik-Total-Limit": QUOTA})

    def log_in_at(self, home):
        marks = {ap: len(ap.syslog()) for ap in self.site.aps if ap is not home}
        self.guest.join(home)
        self.guest.log_in(self.user, "secret")
        for ap, mark in marks.items():
            ap.wait_for_log(f": READY ACCEPT DEVICE - USER:{self.user} MAC:{self.mac}", mark)

    def walk_to(self, ap, address=None):
        """Moves to an access point, whose radio then announces the station."""
        mark = len(ap.syslog())
        self.guest.join(ap, renew=False)
        if address:
            self.guest.renew(address)
            assert self.guest.address == address
        self.guest.run("busybox", "ping", "-c", "1", "10.200.0.1", check=False)
        ap.run(f"printf '|{self.mac}|' >/tmp/hostapd_macs")
        ap.wait_for_log(f"MAC: {self.mac} IS ACTIVE", mark)

    def download(self, size):
        assert len(self.guest.http(f"http://www.example/bytes/{size}").body) == size

    def record(self, status, count):
        return self.site.radius.wait_for_accounting(status, self.user, count)

    def wait_until_closed_everywhere(self):
        wait_until(lambda: not any(rules_for(ap, self.guest.address) for ap in self.site.aps), "the rules to go")


@pytest.fixture
def visitor(site):
    return Visitor(site)


def rules_for(ap, address):
    return [rule for table in ("filter", "nat", "mangle") for rule in ap.rules(table) if f" {address}/32 " in rule]


def what_is_left(ap, user):
    """The seconds and bytes that an access point gives a session, by its backup."""
    (fields,) = [line.split("|") for line in ap.read("/tmp/backup_users.txt").splitlines() if f"{user}|" in line]
    return int(fields[5]), int(fields[6])


def test_a_guest_keeps_browsing_at_every_access_point(site, visitor):
    home, other_slave = slaves(site.aps)
    visitor.log_in_at(home)
    for ap in (strongest(site.aps), other_slave):
        visitor.guest.join(ap, renew=False)
        assert visitor.guest.reaches()
    assert len(site.radius.accounting("Start", visitor.user)) == 1


def test_a_guest_can_log_out_where_its_session_is_only_held(site, visitor):
    home, there = slaves(site.aps)
    visitor.log_in_at(home)
    visitor.guest.join(there, renew=False)
    assert visitor.user in visitor.guest.http("http://1.0.0.0/logoff").raw.decode()
    visitor.guest.log_out()
    visitor.wait_until_closed_everywhere()


def test_the_session_follows_the_station_with_what_is_left(site, visitor):
    first, second = slaves(site.aps)
    route = [first, second, strongest(site.aps), first]
    visitor.log_in_at(first)
    rules = sorted(rules_for(first, visitor.guest.address))
    seconds_left, quota_left = SESSION_SECONDS, QUOTA

    for leg, (here, there) in enumerate(itertools.pairwise(route), start=1):
        visitor.download(1_000_000)
        assert holds_for(visitor.guest.reaches, 3)
        visitor.walk_to(there)
        stop, start = visitor.record("Stop", leg), visitor.record("Start", leg + 1)
        assert (stop["NAS-Identifier"], start["NAS-Identifier"]) == (mac_text(here.mac), mac_text(there.mac))
        assert 1_000_000 < stop["Acct-Output-Octets"] < 1_500_000
        seconds_left -= stop["Acct-Session-Time"]
        quota_left -= stop["Acct-Output-Octets"] + stop["Acct-Input-Octets"]
        assert sorted(rules_for(there, visitor.guest.address)) == rules
        seconds, quota = what_is_left(there, visitor.user)
        assert seconds_left - 60 < seconds <= seconds_left
        assert quota_left - 100_000 < quota <= quota_left
        counted, object_quota = quota_objects(there)[visitor.guest.address]
        assert quota_left - 100_000 < object_quota - counted <= quota_left

    visitor.download(1_000_000)
    visitor.guest.log_out()
    assert 1_000_000 < visitor.record("Stop", len(route))["Acct-Output-Octets"] < 1_500_000


def test_a_guest_with_a_new_address_leaves_the_old_one_closed(site, visitor):
    home, there = strongest(site.aps), slaves(site.aps)[0]
    visitor.log_in_at(home)
    former = visitor.guest.address
    visitor.walk_to(there, address="10.200.0.77")
    assert visitor.record("Start", 2)["Framed-IP-Address"] == "10.200.0.77"
    assert visitor.guest.reaches()
    assert not rules_for(there, former)


def test_a_logout_closes_every_access_point_and_the_guest_can_come_back(site, visitor):
    home, there = slaves(site.aps)
    visitor.log_in_at(home)
    visitor.guest.log_out()
    visitor.wait_until_closed_everywhere()

    visitor.guest.join(there, renew=False)
    mark = len(there.syslog())
    there.run(f"printf '|{visitor.mac}|' >/tmp/hostapd_macs")
    assert "link-login-only" in visitor.guest.http("http://www.example/").raw.decode()
    assert not visitor.guest.reaches() and not there.logged("IS ACTIVE", mark)
    visitor.log_in_at(there)


@pytest.mark.parametrize("side", ["master", "slave"])
def test_a_kick_closes_every_access_point_and_the_guest_can_come_back(site, visitor, side):
    home = strongest(site.aps) if side == "master" else slaves(site.aps)[0]
    visitor.log_in_at(home)
    site.controller.kick(home.mac, visitor.guest.mac)
    assert visitor.record("Stop", 1)["NAS-Identifier"] == mac_text(home.mac)
    visitor.wait_until_closed_everywhere()
    assert not visitor.guest.reaches()
    visitor.log_in_at(home)


def test_a_master_that_is_busy_with_a_guest_keeps_its_slaves(site, visitor):
    master = strongest(site.aps)
    master.write("/usr/sbin/iptables.new", SLOW_IPTABLES, mode=0o755)
    master.run("mv", "/usr/sbin/iptables.new", "/usr/sbin/iptables")
    before = elections(site)
    visitor.log_in_at(slaves(site.aps)[0])
    assert master.exists("/tmp/was-slow")
    assert elections(site) == before


@pytest.mark.parametrize("end", ["kick", "logout"])
def test_a_session_that_moved_on_ends_with_one_stop_where_it_is_active(site, visitor, end):
    before, after = slaves(site.aps)
    visitor.log_in_at(before)
    visitor.walk_to(after)
    start = visitor.record("Start", 2)
    assert visitor.record("Stop", 1)["NAS-Identifier"] == mac_text(before.mac)
    if end == "kick":
        site.controller.kick(before.mac, visitor.guest.mac)
    else:
        # At the slot that was left held, whose Stop went with the hand-over.
        visitor.guest.join(before, renew=False)
        visitor.guest.log_out()
    stop = visitor.record("Stop", 2)
    assert (stop["NAS-Identifier"], stop["Acct-Session-Id"]) == (mac_text(after.mac), start["Acct-Session-Id"])
    visitor.wait_until_closed_everywhere()
    assert holds_for(lambda: len(site.radius.accounting("Stop", visitor.user)) == 2, 5)
