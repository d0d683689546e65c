"""The walled garden and the lease notices, through the real DNS and DHCP server with our hooks in it."""

import re
import time

import pytest

from lab import wait_until

OWN_ENTRIES = "*.shop.example\nalias.example\n198.51.100.40\n"


@pytest.fixture(scope="module")
def site(make_site):
    site = make_site()
    site.ap.write("/etc/whitelist.txt", site.ap.read("/etc/whitelist.txt") + OWN_ENTRIES)
    # As the device's init script does, ask the server to give up root.
    site.ap.run("sed", "-i", "s/user=root/user=nobody/", "/lib/lab/dnsmasq-config")
    return site.boot_daemon()


def rules_for(ap, address):
    rules = ap.rules("nat", "PRE_WHITELIST") + ap.rules("filter", "FORW_WHITELIST")
    return [rule for rule in rules if f" {address}/32 " in rule]


def ask(guest, name, *options):
    return guest.output("dig", "+short", "@10.200.0.1", name, *options).split()


def test_a_guest_reaches_a_listed_name_and_no_other(site, guest):
    site.internet.add_name("www.shop.example", "198.51.100.10", "198.51.100.11")
    site.internet.add_name("shop.example", "198.51.100.12")
    assert not guest.reaches("198.51.100.10")

    assert guest.reaches("www.shop.example")
    assert guest.reaches("198.51.100.10") and guest.reaches("198.51.100.11")
    assert guest.resolve("shop.example") == ["198.51.100.12"]
    assert not guest.reaches("shop.example")
    assert guest.reaches("198.51.100.40")


def test_the_name_that_was_asked_counts_and_not_the_end_of_its_aliases(site, ap, guest):
    aliases = ["--cname=alias.example,edge.example", "--cname=other.example,far.shop.example"]
    hosts = ["--host-record=edge.example,198.51.100.20", "--host-record=far.shop.example,198.51.100.21"]
    alone = ["--no-daemon", "--conf-file=/dev/null", "--no-resolv", "--port=5353"]
    with site.internet.spawn("dnsmasq", *alone, *aliases, *hosts) as upstream:
        site.internet.wait_for_listener(upstream, 5353, "udp")
        forwarding = "server=/alias.example/other.example/198.51.100.1#5353\n"
        ap.write("/etc/dnsmasq.conf", ap.read("/etc/dnsmasq.conf") + forwarding)
        ap.run("/etc/init.d/dnsmasq", "restart")
        wait_until(lambda: ap.listens(53, "udp"), "the DNS server")

        assert guest.reaches("alias.example")
        assert guest.resolve("other.example") == ["198.51.100.21"]
        assert not guest.reaches("other.example")
    assert '"alias.example, wildcard = alias.example"' in rules_for(ap, "198.51.100.20")[0]
    assert sum("-j PRE_WHITELIST" in rule for rule in ap.rules("nat", "PREROUTING")) == 1


@pytest.mark.parametrize("transport, address", [("+notcp", "198.51.100.30"), ("+tcp", "198.51.100.31")])
def test_an_address_gets_its_rules_once(site, ap, transport, address):
    for n in range(3):
        name = f"{transport[1:]}{n}.shop.example"
        site.internet.add_name(name, address)
        assert ask(ap, name, transport) == [address]
    assert len(rules_for(ap, address)) == 3


def test_only_a_question_for_ipv4_addresses_opens_anything(site, ap):
    site.internet.add_name("any.shop.example", "198.51.100.32")
    assert ask(ap, "any.shop.example", "ANY") == ["198.51.100.32"]
    assert not rules_for(ap, "198.51.100.32")


def test_a_lease_is_announced_to_whoever_reads_the_pipe(new_site):
    site = new_site().boot_base()
    ap, guest = site.ap, site.guest
    ap.wait_for_log("CAN'T OPEN DNSMASQ FIFO")

    with ap.spawn("exec 3<>/tmp/new_macs; printf ready; cat <&3") as reader:
        wait_until(lambda: reader.output, "the reader")
        before = time.time()
        guest.renew()
        notice = wait_until(lambda: re.match(r"ready\|(.*?)\|(.*?)\|(\d+)\|\0", reader.output), "the notice")
    assert notice.group(1, 2) == (guest.mac, guest.address)
    assert before - 1 <= int(notice[3]) / 1000 <= time.time()


def test_in_peer_mode_a_lease_to_another_device_ends_the_session_of_that_address(new_site):
    site = new_site(guests=2)
    site.ap.configure(master_slave=1)
    site.boot_daemon()
    ap, (first, second) = site.ap, site.guests
    site.radius.add_user("ann", "secret")
    first.log_in("ann", "secret")
    first.renew()
    assert first.reaches()

    first.leave()
    ap.run("/etc/init.d/dnsmasq stop; rm /tmp/dhcp.leases; /etc/init.d/dnsmasq start")
    second.renew(first.address)

    assert second.address == first.address
    wait_until(lambda: not any(f" {first.address}/32" in rule for rule in ap.rules()), "the session's end")
    assert not second.reaches()
