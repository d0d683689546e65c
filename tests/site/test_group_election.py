"""Three access points agree on a master, and again whenever it goes or comes back."""

import pytest
from group import (
    IS_MASTER,
    MASTER_MAC,
    boot_group,
    elections,
    node_report,
    slaves,
    strongest,
    wait_for_group,
    wait_for_master,
)

from lab import holds_for
from lab.peerlink.messages import mac_text


@pytest.fixture(scope="module")
def site(make_site):
    return boot_group(make_site(aps=3, guests=0))


def assert_group_forms(site, aps):
    master = wait_for_group(site, aps)
    mark = len(site.controller.reports)
    for ap in aps:
        node_report(site, ap, mark, {IS_MASTER: str(int(ap is master)), MASTER_MAC: mac_text(master.mac)})


def test_the_agreement_lasts(site):
    before, links = elections(site), site.controller.links
    assert holds_for(lambda: (elections(site), site.controller.links) == (before, links), 25)


def test_a_master_that_is_cut_off_is_replaced_and_leads_again_afterwards(site):
    master = strongest(site.aps)
    master.cut_wan()
    assert_group_forms(site, slaves(site.aps))
    master.restore_wan()
    assert_group_forms(site, site.aps)


def test_a_master_that_is_killed_is_replaced_and_rejoins(site):
    master = strongest(site.aps)
    master.kill_daemon()
    wait_for_master(slaves(site.aps))
    master.start_daemon()
    assert_group_forms(site, site.aps)
