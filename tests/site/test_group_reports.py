"""What the controller service hears of a group, and how its verdict changes that."""

import pytest
from group import (
    GARDEN_FILE,
    POINTS,
    SETTINGS_OK,
    boot_group,
    garden_report,
    last_logged,
    next_period,
    node_report,
    slaves,
    statistics,
    strongest,
)

from lab import wait_until
from lab.peerlink.messages import STATISTICS, STATUS, mac_text

NODE_REPORT_CODES = [
    *(11, 12, 13, 14, 15, 16, 10, 22, 23, 17, 19, 18, 20, 21, 29, 30, 33, 34),
    *(35, 36, 38, 40, 43, 44, 41, 47, 42, 45, 46, 81, 24, 27, 28, 25, 82),
]


@pytest.fixture(scope="module")
def site(make_site):
    site = make_site(aps=3, guests=1)
    for ap in site.aps:
        ap.write(GARDEN_FILE, f"#PAYPAL\npaypal.com\n#########\n{ap.name}.example\n")
        ap.uci_set({"wireless.default_radio0.ssid": f"Wi-Fi of {ap.name}"})
    return boot_group(site)


def test_the_master_reports_every_access_point(site):
    site.controller.accept(15, 30)
    for ap in site.aps:
        report = node_report(site, ap, fields={15: "1"})
        assert [code for code, _ in report.pairs] == NODE_REPORT_CODES
        expected = {
            11: last_logged(ap, r"BENCH POINTS: (\S+)"),
            13: "TP-Link EAP245 v3",
            14: ap.wan_address,
            17: f"Wi-Fi of {ap.name}",
            35: "1",
            38: "10.200.0.1",
            40: "0",
            47: "1",
            81: "1.0.22",
        }
        assert {code: report.fields[code] for code in expected} == expected
        assert "<2>" in report.fields[22] and "<TX5>" in report.fields[23]
        garden_report(site, ap, f"{ap.name}.example\n")


def test_statistics_count_the_guests_and_their_traffic(site, guest):
    site.radius.add_user("ann", "secret")
    guest.log_in("ann", "secret")
    mark = len(site.controller.reports)

    def busy_report():
        guest.http("http://www.example/bytes/100000")
        reports = site.controller.received(STATISTICS, {12: mac_text(site.ap.mac), 33: "1"}, mark)
        return next((report for report in reports if int(report.fields[72]) > int(report.fields[73]) > 0), None)

    report = wait_until(busy_report, "statistics with the download in them", timeout=180)
    assert list(report.fields) == [12, 72, 73, 33, 75, 76, 77, 78, 79, 80, 86]
    assert report.fields[75] == str(128 * 1024)


def test_accepted_intervals_rule_the_whole_group(site):
    mark = len(site.controller.reports)
    site.controller.accept(20, 30)
    for ap in site.aps:
        statistics(site, ap, mark, {SETTINGS_OK: "1"})
    assert 17 < next_period(site, slaves(site.aps)[0], STATISTICS, {}) < 58


def test_a_refused_master_reports_once_more_and_stays_away_for_a_minute(site):
    master = strongest(site.aps)
    last = statistics(site, master, len(site.controller.reports))
    mark = len(site.controller.reports)
    site.controller.refuse()
    wait_until(lambda: last.link not in site.controller.links, "the master to leave")
    for ap in site.aps:
        assert site.controller.received(STATUS, {12: mac_text(ap.mac), POINTS: ...}, mark)

    following = statistics(site, master, mark, {SETTINGS_OK: "0"})
    assert following.link != last.link
    assert following.time - last.time > 55
