"""The device has 32 bits and is big-endian. One guest's session, with the daemon built for a processor of each kind."""

import pytest

from kernel_state import download_limits, rules_by_address
from lab import holds_for, wait_until

DOWNLOAD = 1_000_000


@pytest.mark.parametrize("processor", ["mipsel", "s390x"])
def test_a_guest_logs_in_is_metered_and_logs_out(new_site, processor):
    site = new_site(preset=processor).boot_daemon()
    ap, guest = site.ap, site.guest
    assert f"qemu-{processor}" in ap.output("readlink", f"/proc/{ap.daemon_pids()[0]}/exe")
    assert guest.http("http://www.example/").status == 302 and not guest.reaches()

    # A quota of 4 GiB and ten bytes, which 32 bits would take for ten bytes.
    limits = {"Mikrotik-Rate-Limit": "20M/20M", "Mikrotik-Total-Limit": 10, "Mikrotik-Total-Limit-Gigawords": 1}
    site.radius.add_user("ann", "secret", limits)
    guest.log_in("ann", "secret")
    start = site.radius.wait_for_accounting("Start", "ann")
    assert start["Framed-IP-Address"] == guest.address
    assert start["Calling-Station-Id"] == guest.mac.upper().replace(":", "-")
    assert download_limits(ap) == {guest.address: "20Mbit"}

    assert len(guest.http(f"http://198.51.100.1/bytes/{DOWNLOAD}").body) == DOWNLOAD
    assert holds_for(lambda: guest.reaches(timeout=30), 3)

    guest.log_out()
    stop = site.radius.wait_for_accounting("Stop", "ann")
    assert stop["Acct-Terminate-Cause"] == "User-Request" and stop["Acct-Session-Id"] == start["Acct-Session-Id"]
    assert DOWNLOAD < stop["Acct-Output-Octets"] < 2 * DOWNLOAD and 0 < stop["Acct-Input-Octets"] < DOWNLOAD
    wait_until(lambda: rules_by_address(ap) == {}, "the rules to go")
    assert not guest.reaches()
