"""An update area that trickles or never ends: the daemon is back in bounded time, and no stranger passes meanwhile."""

import time

import pytest

from lab import wait_until
from lab.services import UpdateArea, firmware_image
from lab.web_server import Reply

VERSION = "99.0.1"
IMAGE = firmware_image()
DOWNLOADS = ("/tmp/firmware.img", "/tmp/firmware.md5", "/tmp/firmware.sig")
# A cycle of the watchdog, the image's five minutes, the 1 s pause and the start's 15 s, with room for a loaded machine.
LONGEST_ABSENCE = 20 + 300 + 1 + 15 + 60
# A cycle, the pause and the start, with less room than one timed-out download takes.
RESTART = 20 + 1 + 15 + 10
# 512 kbit/s.
SLOW_UPLINK = 64 << 10


@pytest.fixture(scope="module")
def site(make_site):
    return make_site(guests=0).boot_daemon()


def away_for_an_update(ap):
    """Sends the daemon away as for an update, and gives the seconds until it serves again."""
    ap.run("rm", "-f", "/tmp/refused_quivara_ver.txt")
    ap.write("/tmp/latest_quivara_ver.txt", VERSION)
    ap.write("/tmp/update_due.txt", VERSION)
    ap.kill_daemon()
    start = time.monotonic()
    ap.spawn("/usr/sbin/kwatch", "-s")
    try:
        ap.wait_serving(timeout=LONGEST_ABSENCE)
        return time.monotonic() - start
    finally:
        ap.run("killall", "kwatch", check=False)


def test_an_image_that_trickles_keeps_the_daemon_away_only_for_the_time_limit(site):
    site.updates.publish(VERSION, IMAGE, bin=Reply(IMAGE, rate=4))

    away = away_for_an_update(site.ap)

    print(f"away for {away:.0f} s")
    assert not site.ap.calls("sysupgrade")
    assert not [path for path in DOWNLOADS if site.ap.exists(path)]


def test_an_endless_image_is_stopped_at_the_flash_size_and_removed(site):
    site.updates.publish(VERSION, IMAGE, bin=Reply(IMAGE, endless=True))
    mark = len(site.ap.syslog())

    away_for_an_update(site.ap)

    assert site.ap.logged(f"Kwatch: 0: firmware {VERSION} not installed: image too large$", since=mark)
    assert not site.ap.exists("/tmp/refused_quivara_ver.txt")
    assert not [path for path in DOWNLOADS if site.ap.exists(path)]
    assert not site.ap.calls("sysupgrade")


# The kernel lets the download tool write one byte more than the flash holds, so that such an image arrives whole.
def test_an_image_one_byte_larger_than_the_flash_is_not_installed_though_whole_and_signed(site):
    image = firmware_image(bytes((16 << 20) + 1 - len(firmware_image(b""))))
    site.updates.publish(VERSION, image)
    mark = len(site.ap.syslog())

    away_for_an_update(site.ap)

    assert site.ap.logged(f"Kwatch: 0: firmware {VERSION} not installed: image too large$", since=mark)
    assert not site.ap.calls("sysupgrade")
    assert not [path for path in DOWNLOADS if site.ap.exists(path)]


# The daemon leaves by itself five minutes after its start, when it finds the newer version.
def test_while_the_daemon_is_away_a_guest_who_has_not_logged_in_gets_nowhere(new_site):
    site = new_site(guests=2).boot_daemon()
    stranger, member = site.guests
    site.radius.add_user("ann", "secret")
    member.log_in("ann", "secret")
    site.updates.publish(VERSION, IMAGE, bin=Reply(IMAGE, rate=4))
    site.ap.spawn("/usr/sbin/kwatch", "-s")

    site.ap.wait_for_log(r"kelvaro: \d+: auto_update$", timeout=400)
    wait_until(lambda: not site.ap.daemon_pids(), "the daemon's exit")

    assert site.radius.wait_for_accounting("Stop", "ann")["Acct-Terminate-Cause"] == "Admin-Reset"
    assert not stranger.reaches()
    assert not site.ap.serving

    site.ap.wait_serving(timeout=LONGEST_ABSENCE)
    assert not stranger.reaches()
    assert not [path for path in DOWNLOADS if site.ap.exists(path)]


# Half the flash over the slowest uplink that a site may have: the image takes over two minutes.
def test_a_release_of_8_mib_installs_over_a_512_kbit_uplink(new_site):
    site = new_site(guests=0).boot_daemon()
    image = firmware_image(bytes(range(256)) * (8 << 12))
    site.updates.publish(VERSION, image, bin=Reply(image, rate=SLOW_UPLINK))
    site.ap.write("/tmp/latest_quivara_ver.txt", VERSION)
    site.ap.write("/tmp/update_due.txt", VERSION)
    site.ap.kill_daemon()
    start = time.monotonic()

    site.ap.spawn("/usr/sbin/kwatch", "-s")
    wait_until(lambda: site.ap.rebooted, "the restart", timeout=LONGEST_ABSENCE)

    print(f"flashed after {time.monotonic() - start:.0f} s")
    assert site.ap.flashed == image


# A newer version is published, but the daemon did not leave for it: it died, and its guests wait for it alone.
def test_a_daemon_that_died_is_started_again_before_any_download(site):
    site.updates.publish(VERSION, IMAGE)
    site.updates.delay = 60
    site.updates.requests.clear()
    site.ap.write("/tmp/latest_quivara_ver.txt", VERSION)
    site.ap.run("rm", "-f", "/tmp/update_due.txt")
    site.ap.kill_daemon()
    start = time.monotonic()
    site.ap.spawn("/usr/sbin/kwatch", "-s")
    try:
        site.ap.wait_serving(timeout=RESTART)
        away = time.monotonic() - start
    finally:
        site.updates.delay = 0
        site.ap.run("killall", "kwatch", check=False)

    print(f"away for {away:.0f} s")
    assert away < RESTART
    assert not [request for request in site.updates.requests if "/99.0.1/" in request.path]


# Anybody on the way can write the version file; only the publisher can sign the manifest that the daemon checks
# before it ends a session. The genuine release beside it makes the daemon leave, as the test above shows.
def test_a_version_that_nobody_signed_costs_the_guests_nothing(new_site):
    site = new_site(guests=1).boot_daemon()
    (guest,) = site.guests
    site.radius.add_user("ann", "secret")
    guest.log_in("ann", "secret")
    daemon = site.ap.daemon_pids()
    site.updates.publish(VERSION, IMAGE, sig=UpdateArea.sign(VERSION, IMAGE, "foreign"))

    site.ap.wait_for_log(rf"firmware {VERSION} not taken: not signed as this version$", timeout=400)

    assert not site.ap.logged("auto_update")
    assert site.ap.daemon_pids() == daemon
    assert not site.ap.exists("/tmp/update_due.txt")
    assert guest.reaches()
