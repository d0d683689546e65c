"""What the watchdog does with a published firmware once the daemon has noted its version and gone."""

import hashlib

import pytest

from lab import wait_until
from lab.services import UpdateArea, firmware_image
from lab.web_server import Reply

VERSION = "99.0.1"
IMAGE = firmware_image(bytes(range(256)) * 32768)
FORGERY = IMAGE[:-1] + b"!"

FAULTS = {
    "wrong digest": lambda: {"md5": b"0" * 32 + b"\n"},
    "missing signature": lambda: {"sig": None},
    "wrong signature": lambda: {"bin": FORGERY, "md5": hashlib.md5(FORGERY).hexdigest().encode()},
    "foreign signature": lambda: {"sig": UpdateArea.sign(IMAGE, "foreign")},
    "cut download": lambda: {"bin": Reply(IMAGE, cut_after=len(IMAGE) // 2)},
}


def leave_for_an_update(ap):
    ap.write("/tmp/latest_quivara_ver.txt", VERSION)
    ap.kill_daemon()
    ap.spawn("/usr/sbin/kwatch", "-s")


@pytest.mark.parametrize("fault", FAULTS)
def test_a_faulty_release_is_not_flashed_and_the_daemon_comes_back(site, ap, fault):
    site.updates.publish(VERSION, IMAGE, **FAULTS[fault]())
    site.updates.requests.clear()

    leave_for_an_update(ap)
    ap.wait_serving()
    ap.run("killall", "kwatch", check=False)

    assert site.updates.path(VERSION, "bin") in [request.path for request in site.updates.requests]
    assert not ap.calls("sysupgrade")


def test_a_newer_signed_release_is_flashed(new_site):
    site = new_site(guests=0).boot_base()
    site.updates.publish(VERSION, IMAGE)

    leave_for_an_update(site.ap)
    wait_until(lambda: site.ap.rebooted, "the restart")

    assert site.ap.calls("sysupgrade") == [["sysupgrade", "-q", "/tmp/firmware.img"]]
    assert site.ap.flashed == IMAGE
