"""The administrator's calls that end in a restart of the device."""

from urllib.parse import urlencode

import pytest

from administration import tools_run
from lab import wait_until, web_client
from lab.administrator import URL
from lab.services import firmware_image


@pytest.fixture
def site(new_site):
    return new_site().boot_daemon(reload=False)


def call_and_await_restart(admin, path, **variables):
    """A device that restarts need not close its connections, so this waits for no answer."""
    query = urlencode({"sessauth": admin.token, **variables})
    with web_client.connect(admin.host, URL) as connection:
        connection.sendall(f"GET {path}?{query} HTTP/1.1\r\nHost: 10.200.1.1\r\n\r\n".encode())
        wait_until(lambda: admin.host.site.ap.rebooted, "the restart")


def test_flashing_restarts_the_device(ap, admin):
    mark = len(ap.calls())
    assert admin.upload("/uploadfrmw", firmware_image()).startswith("Ok,")
    call_and_await_restart(admin, "/do_flash", keep_settings=1)
    assert tools_run(ap, mark) == ["sysupgrade -T /tmp/firmware.img", "sysupgrade -q /tmp/firmware.img"]
    assert ap.flashed == firmware_image()


def test_reboot_restarts_the_device(admin):
    call_and_await_restart(admin, "/reboot")
