"""The administrator's uploads: a firmware image and a certificate."""


import hashlib
import ssl

import pytest

from administration import irreplaceable, nothing_changes, replaced
from lab import wait_until, web_client
from lab.build import KEYS
from lab.services import firmware_image

CERTIFICATE = "/etc/ssl_cert.pem"
SYSUPGRADE = "/usr/sbin/sysupgrade"
IMAGE = firmware_image(b"\r\n--lab-boundar\0" * 500_000)
ACCEPTED = "Ok," + hashlib.md5(IMAGE).hexdigest()


@pytest.fixture(scope="module")
def site(make_site):
    return make_site(preset="asan").boot_daemon(reload=False)


def pem(*names):
    return b"".join((KEYS / name).read_bytes() for name in names)


def test_only_a_whole_and_tested_image_is_flashed(ap, admin):
    ap.write("/tmp/firmware.img", IMAGE)
    assert admin.call("/do_flash", keep_settings=1) == "Error"

    for content, cut, answer in [
        (b"a photograph", None, "Invalid image type.\n"),
        (IMAGE, 100_000, "Unavailable to check firmware image"),
    ]:
        assert admin.upload("/uploadfrmw", IMAGE) == ACCEPTED
        assert admin.upload("/uploadfrmw", content, cut) == answer
        # /tmp is in memory.
        assert not ap.exists("/tmp/firmware.img")
        with nothing_changes(ap):
            assert admin.call("/do_flash", keep_settings=1) == "Error"


def test_the_tools_verdict_is_passed_on(ap, admin):
    with replaced(ap, SYSUPGRADE, "echo Image check failed. >&2; exit 1"):
        assert admin.upload("/uploadfrmw", IMAGE) == "Invalid image type"
    with replaced(ap, SYSUPGRADE, "echo Image metadata not found"):
        assert admin.upload("/uploadfrmw", IMAGE) == ACCEPTED
        assert admin.call("/do_flash", keep_settings="true") == "Error"
    for script, answer in [("exit 1", "Error"), ("echo Invalid image type.", "Error"), ("true", "Ok")]:
        with replaced(ap, SYSUPGRADE, f'printf "%s\\n" "$*" >/tmp/arguments; {script}'):
            assert admin.call("/do_flash", keep_settings=0) == answer
    assert ap.read("/tmp/arguments") == "-n -q /tmp/firmware.img\n"


def test_a_certificate_that_would_not_load_is_refused(ap, admin):
    before, pids = ap.read(CERTIFICATE), ap.daemon_pids()
    good = pem("trusted.key", "trusted.crt")
    for content in (
        pem("trusted.crt"),
        pem("untrusted.key", "trusted.crt"),
        good.replace(b"PRIVATE KEY", b"RSA PRIVATE KEY"),
        b"BEGIN PRIVATE KEY END PRIVATE KEY BEGIN CERTIFICATE END CERTIFICATE",
    ):
        assert admin.upload("/uploadssl", content) == "Not valid pem file"
        # It may hold a private key.
        assert not ap.exists("/etc/tmp_ssl_cert.pem")
    assert admin.upload("/uploadssl", good, cut=0) == "Unavailable to check pem cert"
    with irreplaceable(ap, CERTIFICATE):
        assert admin.upload("/uploadssl", good) == "Something wrong, plz again upload pem file!!!"
    assert (ap.read(CERTIFICATE), ap.daemon_pids()) == (before, pids)


def test_a_new_certificate_is_served_after_the_restart(ap, guest, admin):
    ap.run("chmod", "644", CERTIFICATE)
    assert admin.upload("/uploadssl", pem("trusted.key", "trusted.crt")) == "Ok"
    wait_until(lambda: not ap.daemon_pids(), "the daemon's end")
    assert ap.output("stat -c '%n %a' /etc/*.pem") == f"{CERTIFICATE} 600"

    ap.start_daemon()
    wait_until(lambda: ap.listens(8082), "the HTTPS listener")
    with web_client.connect(guest, "https://10.200.0.1/") as connection:
        assert connection.getpeercert(binary_form=True) == ssl.PEM_cert_to_DER_cert(pem("trusted.crt").decode())
    assert admin.call("/get_secret") == "Not authorized"
