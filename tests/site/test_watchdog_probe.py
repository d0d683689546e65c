"""The watchdog's HTTP probe, which begins only 140 seconds after the watchdog's start."""

from lab import wait_until


def test_a_daemon_that_no_longer_answers_is_replaced_and_its_guests_stay(site, ap, guest):
    watchdog = ap.spawn("/usr/sbin/kwatch", "-s")
    site.radius.add_user("ann", "secret")
    guest.log_in("ann", "secret")
    (first,) = ap.daemon_pids()

    wait_until(lambda: "HTTP error 404" in watchdog.output, "the first probe", timeout=240)
    assert ap.daemon_pids() == [first]
    ap.run("kill", "-STOP", first)

    ap.wait_for_log("Kwatch Info: 0: Kelvaro HTTP Server not respond")
    ap.wait_for_log("Kwatch: 0: Kelvaro restart done")
    ap.wait_serving()
    assert len(ap.daemon_pids()) == 1 and ap.daemon_pids() != [first]
    assert guest.reaches()
    guest.log_out()
    site.radius.wait_for_accounting("Stop", "ann")
