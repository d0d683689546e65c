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
    "foreign signature": lambda: {"sig": UpdateArea.sign(VERSION, IMAGE, "foreign")},
    "cut download": lambda: {"bin": Reply(IMAGE, cut_after=len(IMAGE) // 2)},
}


OLD_VERSION = "1.0.5"
OLD_IMAGE = firmware_image(b"an old release" * 4096)
DOWNLOADS = ("/tmp/firmware.img", "/tmp/firmware.md5", "/tmp/firmware.sig")


def leave_for_an_update(ap, version=VERSION, forget_refusals=True):
    """Leaves as the daemon does once it has checked the release's manifest: the watchdog is told."""
    if forget_refusals:
        ap.run("rm", "-f", "/tmp/refused_quivara_ver.txt")
    ap.write("/tmp/latest_quivara_ver.txt", version)
    ap.write("/tmp/update_due.txt", version)
    ap.kill_daemon()
    ap.spawn("/usr/sbin/kwatch", "-s")


def come_back(ap):
    ap.wait_serving()
    ap.run("killall", "kwatch", check=False)


def image_requests(site, version=VERSION):
    return [request for request in site.updates.requests if request.path == site.updates.path(version, "bin")]


@pytest.mark.parametrize("fault", FAULTS)
def test_a_faulty_release_is_not_flashed_and_the_daemon_comes_back(site, ap, fault):
    site.updates.publish(VERSION, IMAGE, **FAULTS[fault]())
    site.updates.requests.clear()

    leave_for_an_update(ap)
    come_back(ap)

    assert image_requests(site)
    assert not ap.calls("sysupgrade")
    assert not [path for path in DOWNLOADS if ap.exists(path)]


# Signed by the publisher, but as an older release than the version that it is offered as; or an older release
# published as what it is. Either, once flashed, would find the newer version again after each reboot.
def test_an_older_signed_image_offered_as_a_newer_version_is_refused_with_its_files(site, ap):
    site.updates.publish(VERSION, OLD_IMAGE, sig=UpdateArea.sign(OLD_VERSION, OLD_IMAGE))
    site.updates.requests.clear()
    mark = len(ap.syslog())

    leave_for_an_update(ap)
    come_back(ap)

    assert not ap.calls("sysupgrade")
    assert ap.logged(f"Kwatch: 0: firmware {VERSION} refused: not signed as this version$", since=mark)
    assert not [path for path in DOWNLOADS if ap.exists(path)]
    digests = (
        hashlib.md5(site.updates.replies[site.updates.path(VERSION, kind)]).hexdigest() for kind in ("md5", "sig")
    )
    assert ap.read("/tmp/refused_quivara_ver.txt") == " ".join((VERSION, *digests))


# One stranger's interference must not keep the genuine release out until the next reboot: the daemon, back from the
# refusal, leaves by itself for the genuine files of the same version five minutes after its start.
def test_the_genuine_release_published_after_a_refused_one_is_flashed(new_site):
    site = new_site(guests=0).boot_base()
    site.updates.publish(VERSION, IMAGE, sig=UpdateArea.sign(VERSION, IMAGE, "foreign"))
    leave_for_an_update(site.ap)
    site.ap.wait_for_log(f"Kwatch: 0: firmware {VERSION} refused: not signed as this version$")
    come_back(site.ap)
    assert site.ap.exists("/tmp/refused_quivara_ver.txt")

    site.updates.publish(VERSION, IMAGE)
    # The day's limit on leaving is not what is tested here.
    site.ap.run("rm", "-f", "/tmp/update_left.txt")
    mark = len(site.ap.syslog())
    site.ap.spawn("/usr/sbin/kwatch", "-s")
    site.ap.wait_for_log(r"kelvaro: \d+: auto_update$", timeout=400)
    wait_until(lambda: site.ap.rebooted, "the restart")
    assert not site.ap.logged(r"not taken: refused by the watchdog$", since=mark)
    assert site.ap.flashed == IMAGE


def test_a_replayed_release_of_an_older_version_is_not_fetched(site, ap):
    site.updates.publish(OLD_VERSION, OLD_IMAGE)
    site.updates.requests.clear()

    leave_for_an_update(ap, OLD_VERSION)
    come_back(ap)

    assert not image_requests(site, OLD_VERSION)
    assert not ap.calls("sysupgrade")


# What a cut transfer, or an error page that a proxy serves with 200, leaves in a file's place says nothing of the
# release, which is fetched again the next time and flashed once it arrives whole.
def test_a_release_that_arrived_broken_is_fetched_again(new_site):
    site = new_site(guests=0).boot_base()
    error_page = b"<!DOCTYPE html>\n<title>503 Service Unavailable</title>\n"
    for broken in {"md5": error_page}, {"sig": error_page}, {"sig": UpdateArea.sign(VERSION, IMAGE)[:60]}:
        site.updates.publish(VERSION, IMAGE, **broken)
        site.updates.requests.clear()

        leave_for_an_update(site.ap, forget_refusals=False)
        come_back(site.ap)

        assert image_requests(site), broken
        assert not site.ap.exists("/tmp/refused_quivara_ver.txt"), broken
        assert not site.ap.logged(r"firmware \S+ refused"), broken
        assert site.ap.logged(rf"Kwatch: 0: firmware {VERSION} not installed: \S"), broken
        assert not [path for path in DOWNLOADS if site.ap.exists(path)], broken

    site.updates.publish(VERSION, IMAGE)
    leave_for_an_update(site.ap, forget_refusals=False)
    wait_until(lambda: site.ap.rebooted, "the restart")
    assert site.ap.flashed == IMAGE


def test_a_newer_signed_release_is_flashed(new_site):
    site = new_site(guests=0).boot_base()
    site.updates.publish(VERSION, IMAGE)

    leave_for_an_update(site.ap)
    wait_until(lambda: site.ap.rebooted, "the restart")

    assert site.ap.calls("sysupgrade") == [["sysupgrade", "-q", "/tmp/firmware.img"]]
    assert site.ap.flashed == IMAGE
