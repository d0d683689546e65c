"""A board with one Ethernet port, which the administrator gives to the LAN or to the uplink."""

import pytest

from administration import nothing_changes, replaced


@pytest.fixture(scope="module")
def site(make_site):
    """Only the settings say that the port serves the LAN: no cable moves, so the administrator stays connected."""
    site = make_site().boot_base()
    site.ap.uci_set({"network.wan": None, "network.lan.ifname": "eth0"})
    site.ap.start_daemon(reload=False)
    return site


def test_the_port_changes_sides(ap, admin):
    def ports():
        return admin.call("/get_one_eth"), ap.uci_get("network.lan.ifname"), ap.uci_get("network.wan.ifname")

    assert ports() == ("1", "eth0", None)
    with replaced(ap, "/usr/sbin/ifup", "true"):
        assert admin.call("/set_network", protocol="dhcp", op_mode=1) == "ok"
        assert ports() == ("0", None, "eth0")
        assert admin.call("/set_network", protocol="dhcp", op_mode=0) == "ok"
        assert ports() == ("1", "eth0", None)
    assert admin.call("/get_network").startswith("Unavailable,")


def test_a_mode_that_does_not_say_where_the_port_goes_is_refused(ap, admin):
    with nothing_changes(ap):
        # "2" names a port of its own for the uplink, which this board does not have.
        for op_mode in ({}, {"op_mode": ""}, {"op_mode": "x"}, {"op_mode": "2"}, {"op_mode": "7"}):
            for protocol in ("dhcp", "pppoe"):
                assert admin.call("/set_network", protocol=protocol, user="me", **op_mode) == "error", op_mode
    assert admin.call("/get_one_eth") == "1"
