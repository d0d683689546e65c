"""What a stranger beyond the uplink reaches of an access point: SSH and the peer link, and none of the web server."""

import ssl

import pytest

ADMINISTRATION = {"Host": "10.200.1.1"}

# Every way into the web server that the firewall translates: the redirects of the portal and of the logout address,
# and the administration addresses, which a router beyond the WAN can send to the access point as well as a guest.
TRANSLATED = [
    ("WAN", 80),
    ("WAN", 443),
    ("1.0.0.0", 80),
    ("1.0.0.0", 443),
    ("10.200.1.1", 80),
    ("10.200.0.1", 8089),
    ("10.200.2.1", 80),
]


TLS = ssl.create_default_context()
TLS.check_hostname = False
TLS.verify_mode = ssl.CERT_NONE


@pytest.fixture(scope="module")
def site(make_site):
    site = make_site()
    site.ap.configure(enabled_https_redir=1)
    site.boot_base()
    site.ap.start_daemon(reload=False)
    for address in ("1.0.0.0", "10.200.1.1", "10.200.0.1", "10.200.2.1"):
        site.internet.run("ip", "route", "add", f"{address}/32", "via", site.ap.wan_address)
    return site


def answer_from_wan(site, address, port):
    """What the web server says to the internet host, or None when the connection is refused or not taken."""
    target = site.ap.wan_address if address == "WAN" else address
    try:
        with site.internet.connect(target, port, timeout=5) as plain:
            connection = TLS.wrap_socket(plain) if port == 443 else plain
            connection.sendall(b"GET / HTTP/1.1\r\nHost: 10.200.1.1\r\nConnection: close\r\n\r\n")
            return connection.recv(65536) or b"(closed)"
    except OSError:  # refused, reset, unreachable or silent
        return None


@pytest.mark.parametrize("address, port", TRANSLATED)
def test_nothing_of_the_web_server_answers_the_wan(site, address, port):
    assert answer_from_wan(site, address, port) is None


def test_the_lan_keeps_the_portal_and_the_administration_and_the_wan_its_ssh(site, ap, guest):
    assert guest.http("http://www.example/").status == 302
    assert guest.http("http://www.example/", headers=ADMINISTRATION).headers["location"] == "/login.htm"
    with ap.socket() as ssh:
        ssh.bind(("", 22))
        ssh.listen()
        site.internet.connect(ap.wan_address, 22).close()
    assert any("--dport 4445" in rule and "-i eth0.2" in rule for rule in ap.rules("nat", "PRE_HSINIT"))


def test_an_uplink_of_another_name_reaches_none_of_the_web_server_either(site, ap):
    """PPPoE and the modems bring the internet in on a device of their own, which the firewall's rules do not name."""
    site.enclosure.add_segment("ppp")
    ap._plug("pppoe-wan", "02:ab:cd:ef:7f:01", "ppp")
    site.internet._plug("ppp0", "02:00:5e:00:00:7f", "ppp")
    ap.run("ip address add 100.64.0.9/30 dev pppoe-wan && ip link set pppoe-wan up")
    ap.run("iptables -w -I INPUT -i pppoe-wan -j zone_wan_input")  # as the base firewall puts a PPPoE uplink
    site.internet.run("ip address add 100.64.0.10/30 dev ppp0 && ip link set ppp0 up")
    for address in ("1.0.0.0", "10.200.1.1", "10.200.0.1", "10.200.2.1"):
        site.internet.run("ip", "route", "replace", f"{address}/32", "via", "100.64.0.9")
    answers = {
        (address, port): answer_from_wan(site, "100.64.0.9" if address == "WAN" else address, port)
        for address, port in TRANSLATED
    }
    assert {key: answer for key, answer in answers.items() if answer not in (None, b"(closed)")} == {}
