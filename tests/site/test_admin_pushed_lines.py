"""A setting that the controller service pushes replaces its own line of the configuration file, and no other."""

import pytest
from group import GARDEN_FILE

from lab import wait_until
from lab.access_point import CONFIGURATION

# Values that hold the words of the pushed line.
SECRET = "shared autostart = 1"
PLAN = "Gold autostart = y"


@pytest.fixture(scope="module")
def site(make_site):
    site = make_site()
    site.radius.stop()
    site.radius.secret = SECRET
    site.radius.start()
    site.radius.add_user("ann", "secret")
    site.ap.configure(rad_secret=SECRET, api_net_plan_name=PLAN, autostart=1)
    site.ap.write(GARDEN_FILE, "#########\n")
    return site.boot_daemon()


def test_a_pushed_autostart_leaves_the_secret_and_the_plan(site, ap, guest):
    site.controller.push(ap.mac, {34: "1", 48: "pushed.example\n"})
    wait_until(lambda: ap.read(GARDEN_FILE).endswith("pushed.example\n"), "the push to be applied")
    lines = ap.read(CONFIGURATION).splitlines()
    assert {f"rad_secret = {SECRET} ;", f"api_net_plan_name = {PLAN} ;"} <= set(lines)
    assert [line for line in lines if line.startswith("autostart")] == ["autostart = 1 ;"]

    ap.kill_daemon()
    ap.start_daemon()
    guest.log_in("ann", "secret")
    assert site.radius.auth_requests("ann")
