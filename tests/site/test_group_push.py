"""The controller service configures a slave through the master."""

import pytest
from group import GARDEN_FILE, boot_group, garden_report, node_report, slaves, strongest

from lab import wait_until
from lab.access_point import CONFIGURATION

SSID = "Lobby'; reboot; '"


@pytest.fixture(scope="module")
def site(make_site):
    return boot_group(make_site(aps=3, guests=1))


def settings_of(ap):
    return [ap.read(path) for path in (CONFIGURATION, GARDEN_FILE, "/etc/config/wireless")]


def test_a_push_changes_the_slave_that_it_names_and_no_other(site):
    slave, bystander = slaves(site.aps)
    others = [strongest(site.aps), bystander]
    before = [settings_of(ap) for ap in others]
    marks = len(site.controller.reports), len(slave.syslog()), len(slave.calls())
    site.controller.accept(15, 30)

    wifi = {17: SSID, 18: "Staff", 20: "0", 21: "new passphrase", 22: "40,,6", 23: "17,20"}
    configuration = {24: "1", 27: "1", 28: "192.0.2.53", 36: "120"}
    garden = {40: "0", 46: "1", 48: "venue.example\n192.0.2.7\n"}
    site.controller.push(slave.mac, {**wifi, **configuration, **garden, 26: "0"})

    report = node_report(site, slave, marks[0], {17: SSID, 18: "Staff", 20: "0", 21: "new passphrase", 46: "1"})
    assert ",6*," in report.fields[22] and ",40*," in report.fields[22]
    garden_report(site, slave, garden[48], marks[0])

    for radio, power in enumerate(["17", "20"]):
        assert slave.uci_get(f"wireless.default_radio{radio}.ssid") == SSID
        assert slave.uci_get(f"wireless.guest{radio}.encryption") == "psk2"
        assert slave.uci_get(f"wireless.radio{radio}.txpower") == power
    assert len(slave.calls("wifi", marks[2])) == 1
    assert {"enabled_https_redir = 1 ;", "dns_web_filter_ip = 192.0.2.53 ;", "max_inactive_time = 120 ;"} <= set(
        slave.read(CONFIGURATION).splitlines()
    )
    assert "server=192.0.2.53" in slave.read("/etc/dnsmasq.conf").splitlines()
    lines = slave.read(GARDEN_FILE).splitlines()
    assert [line for line in lines if line.startswith("#")] == ["#YOUTUBE", "#KELVARO", "#########"]

    assert [settings_of(ap) for ap in others] == before
    assert not slave.logged("MASTER IS", marks[1]), "the slave lost its master while its radios restarted"


def test_a_reboot_order_ends_the_sessions_first(site, guest):
    slave = slaves(site.aps)[0]
    site.radius.add_user("ann", "secret")
    guest.join(slave)
    guest.log_in("ann", "secret")
    site.controller.push(slave.mac, {26: "1"})
    wait_until(lambda: slave.rebooted, "the reboot")
    site.radius.wait_for_accounting("Stop", "ann")
    strongest(site.aps).wait_for_log(": REMOTE BROADCAST LOGOUT AND DELETE USER:ann")


def test_a_new_lan_dns_costs_a_reboot_and_the_stored_one_does_not(site):
    slave = slaves(site.aps)[1]
    slave.uci_set({"dhcp.lan.dhcp_option": "6,192.0.2.1"})
    mark = len(site.controller.reports)
    site.controller.push(slave.mac, {38: "192.0.2.1", 48: "still-here.example\n"})
    garden_report(site, slave, "still-here.example\n", mark)

    site.controller.push(slave.mac, {38: "192.0.2.2"})
    wait_until(lambda: slave.rebooted, "the reboot")
    slave.power_on()
    assert slave.uci_get("dhcp.lan.dhcp_option") == "6,192.0.2.2"
