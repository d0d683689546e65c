"""Sites for the tests, and their logs in the report of a test that fails."""

import contextlib

import pytest

from lab import Site

LOG_LINES_SHOWN = 60
open_sites = []


def site_factory():
    with contextlib.ExitStack() as stack:

        def make(**options):
            open_sites.append(stack.enter_context(Site(**options)))
            stack.callback(open_sites.remove, open_sites[-1])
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
    return make_site().boot_daemon()


@pytest.fixture
def ap(site):
    return site.ap


@pytest.fixture
def guest(site):
    return site.guest


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport():
    report = (yield).get_result()
    if report.failed:
        for ap in (ap for site in open_sites for ap in site.aps):
            report.sections.append((f"system log of {ap.name}", "\n".join(ap.syslog()[-LOG_LINES_SHOWN:])))
