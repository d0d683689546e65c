"""The hotspot lives through a time without its RADIUS server, and through a full disk."""

import contextlib

import pytest

import crowd
from administration import stored_state
from lab import holds_for, wait_until
from lab.build import KEYS

# Takes each block of a full file system as soon as it is freed.
TAKER = """
import os
taker = os.open("/tmp/taker", os.O_WRONLY | os.O_CREAT | os.O_APPEND)
while True:
    try:
        os.write(taker, bytes(4096))
    except OSError:
        pass
"""


@pytest.fixture(scope="module")
def site(make_site):
    return crowd.boot_alone(make_site(guests=3, preset="asan"), reload=False)


@pytest.fixture(autouse=True)
def everyone_logs_out(site):
    yield
    for guest in site.guests:
        guest.log_out()


@contextlib.contextmanager
def full(ap, mount_point):
    """Shrinks a file system in memory to what it holds."""
    total, free = map(int, ap.output("stat", "-f", "-c", "%b %f", mount_point).split())

    def resize(blocks):
        ap.run("mount", "--options-mode=ignore", "-o", f"remount,nr_blocks={blocks}", mount_point)

    resize(total - free + 16)
    assert not ap.succeeds(f"head -c 1000000 /dev/zero >{mount_point}/filler")
    try:
        yield
    finally:
        ap.run("rm", f"{mount_point}/filler")
        resize(total)


def test_sessions_outlast_the_radius_server_and_what_it_missed_is_sent_again(site):
    stays, leaves, comes = site.guests
    assert crowd.log_in(stays, "shaped") and crowd.log_in(leaves, "shaped")
    site.radius.wait_for_accounting("Start", "shaped", count=2)

    site.radius.stop()
    leaves.log_out()
    assert not crowd.log_in(comes, "unshaped")
    assert crowd.agreed_sessions(site) == {stays.address: "shaped"} and stays.reaches(timeout=30)
    site.radius.start()

    # What waited is sent again from the timer, and no login pays for it.
    assert site.radius.wait_for_accounting("Stop", "shaped")["Framed-IP-Address"] == leaves.address
    assert crowd.log_in(comes, "unshaped")
    comes.log_out()
    assert crowd.agreed_sessions(site) == {stays.address: "shaped"}, "the late Access-Accept has let someone in"
    assert len(site.radius.accounting("Stop", "shaped")) == 1


def test_a_save_to_a_full_flash_fails_and_changes_nothing(ap, admin):
    certificate = b"".join((KEYS / name).read_bytes() for name in ("trusted.key", "trusted.crt"))
    saves = [
        lambda: crowd.save_settings(admin, inactive=1234),
        lambda: admin.call("/set_whitelist", white_list="a.example|"),
        lambda: admin.call("/set_dev_whitelist", dev_white_list="02:00:00:00:00:01|"),
        lambda: admin.call("/set_wifi", ssid="Lobby", disabled=0, count=1, chnl0=-1),
    ]
    before = stored_state(ap)
    with full(ap, "/"):
        assert [save() for save in saves] == ["error"] * len(saves)
        assert admin.call("/set_password", password="another") == "error"
        assert admin.upload("/uploadssl", certificate) == "Unavailable to check pem cert"
        assert admin.call("/get_inactive") == "900"
    assert stored_state(ap) == before and admin.log_in()
    assert [save() for save in saves] == ["ok"] * len(saves)


def test_a_session_that_ends_while_tmp_is_full_does_not_come_back(site, ap):
    stays, leaves, _ = site.guests
    assert crowd.log_in(stays, "shaped") and crowd.log_in(leaves, "shaped")
    with full(ap, "/tmp"):
        leaves.log_out()
        ap.kill_daemon()
    ap.start_daemon()
    assert crowd.agreed_sessions(site) == {stays.address: "shaped"}


def test_a_session_that_begins_while_tmp_is_full_is_saved_once_there_is_room(site, ap, guest):
    with full(ap, "/tmp"):
        guest.log_in("shaped", "secret")
    wait_until(lambda: ap.read(crowd.BACKUP), "the backup")
    assert crowd.agreed_sessions(site) == {guest.address: "shaped"}


def test_a_logout_while_another_program_fills_tmp_leaves_the_other_sessions_saved(site, ap):
    leaves, *stay = site.guests
    for guest in site.guests:
        assert crowd.log_in(guest, "shaped")
    backup = ap.output("stat", "--format=%i", crowd.BACKUP)
    with full(ap, "/tmp"), contextlib.ExitStack() as takers:
        for _ in range(4):
            takers.enter_context(ap.spawn("python3", "-c", TAKER))
        leaves.log_out()
        # Never removed to make room, so the takers never had a chance at its room.
        wait_until(lambda: f"|{leaves.address}|" not in ap.read(crowd.BACKUP), "the backup without the logout")
        assert ap.output("stat", "--format=%i", crowd.BACKUP) == backup
        ap.kill_daemon()
    ap.run("rm", "/tmp/taker")
    ap.start_daemon()
    assert crowd.agreed_sessions(site) == {guest.address: "shaped" for guest in stay}


# The server must not hear of a session that a restart would forget, since nothing would ever end it there.
def test_the_start_of_a_session_that_cannot_be_saved_waits_for_the_backup(site, ap, guest):
    mark = len(ap.syslog())
    starts = len(site.radius.accounting("Start", "unshaped"))
    with full(ap, "/tmp"):
        guest.log_in("unshaped", "secret")
        assert holds_for(lambda: len(site.radius.accounting("Start", "unshaped")) == starts, 3)
        ap.kill_daemon()
    ap.start_daemon()
    assert crowd.agreed_sessions(site) == {}
    (failure,) = ap.logged("CAN'T SAVE THE SESSIONS", mark)
    assert "No space left on device" in failure

    with full(ap, "/tmp"):
        guest.log_in("unshaped", "secret")
    site.radius.wait_for_accounting("Start", "unshaped", count=starts + 1)
    assert crowd.agreed_sessions(site) == {guest.address: "unshaped"}
