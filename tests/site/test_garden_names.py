"""How far a name of the walled garden opens it, against upstream answers that somebody else controls."""

import pytest

from lab import settings, wait_until
from lab.build import LAB
from lab.guest import DHCP_CLIENT

OWN_ENTRIES = "www.shop.*\n*.flood.example\n*.case.example\nkiosk*\n*.pool.example\n*.portal.example\n*.busy.example\n"
FLOOD_RECORDS = 60
MOST_PER_ANSWER, MOST_PER_PATTERN = 16, 64


@pytest.fixture(scope="module")
def site(make_site):
    site = make_site()
    site.ap.write("/etc/whitelist.txt", site.ap.read("/etc/whitelist.txt") + OWN_ENTRIES)
    return site.boot_daemon()


def opened(ap):
    """The addresses that the walled garden lets every guest reach, each with how many rules name it."""
    rules = ap.rules("nat", "PRE_WHITELIST") + ap.rules("filter", "FORW_WHITELIST")
    found = {}
    for rule in rules:
        for word in rule.split():
            if word.endswith("/32"):
                found[word[:-3]] = found.get(word[:-3], 0) + 1
    return found


def ask(guest, name):
    return guest.output("dig", "+short", "@10.200.0.1", name).split()


def upstream_questions(site, name):
    """Those that the access point forwarded."""
    log = (site.internet.directory / "dns").read_text()
    return [line for line in log.splitlines() if f"query[A] {name} from {site.ap.wan_address}" in line]


def test_a_name_under_any_ending_is_under_a_public_suffix_and_not_under_a_domain_there(site, ap, guest):
    names = {
        "www.shop.co.uk": "198.51.100.50",
        "www.shop.de": "198.51.100.51",
        "www.shop.evil.example": "198.51.100.52",
        "www.shop.co.uk.evil.example": "198.51.100.53",
        "www.shop.evil.de": "198.51.100.54",
    }
    for name, address in names.items():
        site.internet.add_name(name, address)
        assert ask(guest, name) == [address]
    assert [guest.reaches(name) for name in names] == [True, True, False, False, False]


def test_a_hostile_upstream_opens_no_more_than_its_share(site, ap, guest):
    before = opened(ap)
    for n in range(6):
        addresses = [f"100.64.{n}.{host}" for host in range(1, FLOOD_RECORDS + 1) if n < 4] or [f"198.51.100.{200 + n}"]
        site.internet.add_name(f"{n}.flood.example", *addresses)
        assert len(ask(guest, f"{n}.flood.example")) == len(addresses)
    new = {address: count for address, count in opened(ap).items() if address not in before}
    assert len(new) == MOST_PER_PATTERN
    assert set(new.values()) == {3}
    # The last two answers took the places of the two addresses that the pattern was given first.
    assert sum(address.startswith("100.64.0.") for address in new) == MOST_PER_ANSWER - 2
    assert guest.reaches("5.flood.example")


def test_a_name_served_from_a_large_pool_reaches_the_addresses_it_is_given_now(site, ap, guest):
    """A content network's or a social login's hosts answer with other addresses from one day to the next."""
    pool = [f"203.0.113.{host}" for host in range(30, 240) if host not in (53, 99, 101)][:200]
    answers = [pool[first : first + MOST_PER_ANSWER] for first in range(0, len(pool), MOST_PER_ANSWER)]
    for n, addresses in enumerate(answers):
        site.internet.add_name(f"edge{n}.pool.example", *addresses)
        assert sorted(ask(guest, f"edge{n}.pool.example")) == sorted(addresses)
        assert guest.reaches(addresses[-1]), n
    held = {address for address in pool if address in opened(ap)}
    assert len(held) == MOST_PER_PATTERN
    assert set(answers[-1]) <= held and not set(answers[0]) & held
    assert not guest.reaches(answers[0][0])


def test_a_pattern_that_gives_up_the_portals_address_leaves_the_portal_open(site, ap, guest, admin):
    portal = site.portal.address
    site.internet.add_name("www.portal.example", portal)
    assert ask(guest, "www.portal.example") == [portal]
    # A restart of the hotspot closes the daemon's rules and opens them again, over the pattern's.
    assert admin.call("/stop_hs") == admin.call("/start_hs") == "ok"
    for n in range(MOST_PER_PATTERN // MOST_PER_ANSWER):
        addresses = [f"100.64.{10 + n}.{host}" for host in range(1, MOST_PER_ANSWER + 1)]
        site.internet.add_name(f"{n}.portal.example", *addresses)
        assert len(ask(guest, f"{n}.portal.example")) == MOST_PER_ANSWER
    assert sum("www.portal.example" in rule for rule in ap.rules("filter", "FORW_WHITELIST")) == 0
    assert guest.http(settings()["PORTAL_URL"]).status == 200


def test_restarts_of_the_dns_server_leave_a_busy_name_its_bound(site, ap, guest):
    def held():
        rules = ap.rules("filter", "FORW_WHITELIST")
        return {rule.split()[3] for rule in rules if "wildcard: *.busy.example" in rule and " -s " in rule}

    for start in range(3):
        if start:
            ap.run("/etc/init.d/dnsmasq", "restart")
            wait_until(lambda: ap.listens(53, "udp"), "the DNS server")
        for n in range(MOST_PER_PATTERN // MOST_PER_ANSWER):
            addresses = [f"100.65.{start * 10 + n}.{host}" for host in range(1, MOST_PER_ANSWER + 1)]
            site.internet.add_name(f"{start}-{n}.busy.example", *addresses)
            assert len(ask(guest, f"{start}-{n}.busy.example")) == MOST_PER_ANSWER
        assert len(held()) == MOST_PER_PATTERN
    assert {address.rsplit(".", 1)[0] for address in held()} == {f"100.65.{20 + n}" for n in range(4)}


def test_a_question_answered_from_the_cache_opens_what_the_upstream_answer_would_have(site, ap, guest):
    site.internet.add_name("www.case.example", "198.51.100.60")
    assert ask(guest, "www.CASE.example") == ["198.51.100.60"]
    assert "198.51.100.60" not in opened(ap)

    assert ask(guest, "www.case.example") == ["198.51.100.60"]
    assert len(upstream_questions(site, "www.CASE.example")) == 1
    assert not upstream_questions(site, "www.case.example"), "the answer did not come from the cache"
    wait_until(lambda: opened(ap).get("198.51.100.60") == 3, "the cached address to be opened")
    assert guest.reaches("198.51.100.60")


def test_a_guest_that_names_itself_after_a_pattern_opens_nothing(site, ap, guest):
    """Were its lease to put that name under the local domain into the cache, upstream answers are kept there too."""
    site.internet.add_name("kiosk.example", "198.51.100.70")
    script = ["-s", LAB / "base/usr/lib/lab/dhcp-event"]
    guest.run("env", "RESOLVERS=/etc/resolv.conf", *DHCP_CLIENT, *script, "-x", "hostname:kiosk")
    assert ask(guest, "kiosk.lan") == []  # the DNS server publishes no name that a guest gives

    assert ask(guest, "kiosk.example") == ["198.51.100.70"]
    wait_until(lambda: opened(ap).get("198.51.100.70") == 3, "the upstream address to be opened")
    assert guest.address not in opened(ap)
    assert not guest.reaches()


def test_an_answer_refused_as_a_rebind_opens_nothing_later(new_site):
    site = new_site()
    site.ap.write("/etc/whitelist.txt", site.ap.read("/etc/whitelist.txt") + "*.rebind.example\n")
    site.ap.run("sed", "-i", 's/"no-ping"]/"no-ping", "stop-dns-rebind"]/', "/lib/lab/dnsmasq-config")
    site.boot_daemon()
    # Whatever order the records come in, a public one is ahead of the private one that has the answer refused.
    site.internet.add_name("www.rebind.example", "100.64.9.1", "10.1.2.3", "100.64.9.2")
    site.internet.add_name("next.rebind.example", "100.64.9.3")

    assert ask(site.guest, "www.rebind.example") == []
    site.ap.wait_for_log(r"possible DNS-rebind attack detected: www\.rebind\.example")
    assert ask(site.guest, "next.rebind.example") == ["100.64.9.3"]
    wait_until(lambda: opened(site.ap).get("100.64.9.3") == 3, "the next answer's address to be opened")
    assert not {"100.64.9.1", "10.1.2.3", "100.64.9.2"} & set(opened(site.ap))
