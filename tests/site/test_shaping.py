"""The granted rates, measured with real traffic."""

import pytest

from kernel_state import download_limits

MIKROTIK = {"Mikrotik-Rate-Limit": "10M/2M"}
WISPR = {"WISPr-Bandwidth-Max-Up": 3072 * 1024, "WISPr-Bandwidth-Max-Down": 4096 * 1024}


@pytest.fixture(scope="module")
def site(make_site):
    site = make_site(guests=2)
    site.radius.add_user("mikrotik", "secret", MIKROTIK)
    site.radius.add_user("wispr", "secret", WISPR)
    site.radius.add_user("one-rate", "secret", {"Mikrotik-Rate-Limit": "3M 8M/8M 2M/2M 10/10"})
    site.radius.add_user("unlimited", "secret")
    return site.boot_daemon()


@pytest.fixture(autouse=True)
def everyone_logs_out(site):
    yield
    for guest in site.guests:
        guest.log_out()


def about(kbit):
    return pytest.approx(kbit, rel=0.15)


def test_downloads_keep_their_rates_while_a_neighbour_comes_and_goes(site, ap):
    first, second = site.guests
    first.log_in("mikrotik", "secret")
    second.log_in("wispr", "secret")
    assert first.measure("download") == about(2000)

    first.log_out()
    assert download_limits(ap) == {second.address: "4096Kbit"}
    assert second.measure("download") == about(4096)

    first.log_in("one-rate", "secret")
    second.log_out()
    assert download_limits(ap) == {first.address: "3Mbit"}
    assert first.measure("download") == about(3000)


def test_the_guest_whose_class_number_is_the_default_one_caps_nobody_else(site):
    first, second = site.guests
    first.take_address("10.200.0.39")
    first.log_in("mikrotik", "secret")
    second.log_in("unlimited", "secret")
    assert first.measure("download") == about(2000)
    assert second.measure("download", seconds=1) > 4 * 2000


@pytest.mark.policer
def test_uploads_keep_their_rates_while_a_neighbour_leaves(site, ap):
    first, second = site.guests
    first.log_in("mikrotik", "secret")
    second.log_in("wispr", "secret")
    assert first.measure("upload", seconds=10) == about(10_000)

    first.log_out()
    assert ap.output("tc filter show dev br-lan ingress").count(" police ") == 1
    assert second.measure("upload", seconds=10) == about(3072)

    second.log_out()
    assert " police " not in ap.output("tc filter show dev br-lan ingress")
