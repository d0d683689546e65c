"""Sites for the tests, and their logs in the report of a test that fails."""

import contextlib
import sys

import pytest

from lab import Site, uml
from lab.administrator import Administrator

LOG_LINES_SHOWN = 60
open_sites = []


def check_sanitizers(site):
    if reports := "".join(ap.sanitizer_reports() for ap in site.aps):
        pytest.fail(reports, pytrace=False)


def site_factory():
    with contextlib.ExitStack() as stack:

        def make(**options):
            open_sites.append(stack.enter_context(Site(**options)))
            stack.callback(open_sites.remove, open_sites[-1])
            stack.callback(check_sanitizers, open_sites[-1])
            return open_sites[-1]

        yield make


@pytest.fixture(scope="module")
def make_site():
    """Makes sites, not yet booted, that last until the file's last test has run."""
    yield from site_factory()


@pytest.fixture
def new_site():
    """Makes sites, not yet booted, that last for one test."""
    yield from site_factory()


@pytest.fixture(scope="module")
def site(make_site):
    """A working hotspot with one guest, shared by a file's tests. A file that needs another defines its own `site`."""
    return make_site(preset="asan").boot_daemon()


@pytest.fixture
def ap(site):
    return site.ap


@pytest.fixture
def guest(site):
    return site.guest


def under_user_mode_linux(item):
    """A test that runs `item`, with its fixtures, in a pytest of its own on the other kernel."""

    def run():
        status, output = uml.run(sys.executable, "-m", "pytest", "-p", "no:cacheprovider", "-rP", item.nodeid)
        print(output)
        assert status == 0, "it failed under User Mode Linux"

    return pytest.Function.from_parent(item.parent, name=item.name, callobj=run)


@pytest.hookimpl(trylast=True)
def pytest_collection_modifyitems(items):
    for index, item in enumerate(items):
        if item.get_closest_marker("policer") and not uml.kernel_has_policer():
            assert not uml.inside(), "User Mode Linux has no policer either"
            items[index] = under_user_mode_linux(item)


@pytest.fixture
def admin(site):
    """Logged in from the first guest's computer."""
    administrator = Administrator(site.guest)
    assert administrator.log_in()
    return administrator


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport():
    report = (yield).get_result()
    if report.failed:
        for ap in (ap for site in open_sites for ap in site.aps):
            lines = [line for line in ap.syslog() if "daemon.info dnsmasq" not in line]
            report.sections.append((f"system log of {ap.name}", "\n".join(lines[-LOG_LINES_SHOWN:])))
