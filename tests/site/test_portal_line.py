"""The DNS server's line for the local portal's name, which the first boot writes and the watchdog repairs."""

from lab import settings

# A listening address and a remark: neither is an address option, and neither answers for the portal's name.
WITHOUT_THE_PORTAL = "listen-address=10.200.0.1,127.0.0.1\n# an address=/name/ line answers for a name\n"


def test_a_listen_address_line_or_a_remark_keeps_neither_the_first_boot_nor_the_watchdog_from_the_portal_line(
    new_site,
):
    site = new_site(guests=1).boot_base()
    ap, (guest,) = site.ap, site.guests
    portal_line = f"address=/{settings()['LOCAL_PORTAL_HOST']}/10.200.0.1"

    ap.write("/etc/dnsmasq.conf", WITHOUT_THE_PORTAL)
    ap.run("sh", "-c", (site.firmware / "etc/uci-defaults/91-kelvaro-dhcp").read_text())
    assert portal_line in ap.read("/etc/dnsmasq.conf").splitlines()

    ap.write("/etc/dnsmasq.conf", WITHOUT_THE_PORTAL)
    ap.run("/etc/init.d/kwatch", "start")
    ap.run("killall", "kwatch")
    assert ap.read("/etc/dnsmasq.conf").startswith(WITHOUT_THE_PORTAL + portal_line + "\n")
    assert guest.resolve(settings()["LOCAL_PORTAL_HOST"]) == ["10.200.0.1"]
