"""Uploads as large as the flash and the memory allow, and larger ones."""

import hashlib
import re

import pytest

from administration import stored_state
from lab import wait_until
from lab.build import KEYS
from lab.services import firmware_image

MIB = 1 << 20
UPLOADED_CERTIFICATE = "/etc/tmp_ssl_cert.pem"
IMAGE = "/tmp/firmware.img"


@pytest.fixture(scope="module")
def site(make_site):
    return make_site().boot_daemon(reload=False)


def peak_memory_kb(ap):
    (pid,) = ap.daemon_pids()
    return int(re.search(r"VmHWM:\s+(\d+) kB", ap.output("cat", f"/proc/{pid}/status"))[1])


@pytest.mark.parametrize("megabytes", [5, 50])
def test_junk_is_refused_as_it_arrives_and_leaves_nothing(ap, admin, megabytes):
    junk = b"BEGIN PRIVATE KEY END PRIVATE KEY BEGIN CERTIFICATE END CERTIFICATE\n" * (megabytes * MIB // 68)
    ap.write(IMAGE, firmware_image())
    state, before = stored_state(ap), peak_memory_kb(ap)
    certificate_answer = admin.upload("/uploadssl", junk)
    # The smaller one is stored and tested, the larger one refused as it comes.
    image_answer = admin.upload("/uploadfrmw", junk)
    grown = peak_memory_kb(ap) - before
    print(f"peak memory after {megabytes} MB bodies: {before} kB + {grown} kB")
    assert (certificate_answer, image_answer[:18]) == ("Not valid pem file", "Invalid image type")
    assert not ap.exists(IMAGE)
    ap.write(IMAGE, firmware_image())
    assert stored_state(ap) == state
    assert grown < 2048


def test_the_largest_image_that_the_flash_holds_is_taken(ap, admin):
    image = firmware_image(bytes(range(256)) * (16 * MIB // 256 - 1) + b"x" * 248)
    assert len(image) == 16 * MIB
    before = peak_memory_kb(ap)
    assert admin.upload("/uploadfrmw", image) == "Ok," + hashlib.md5(image).hexdigest()
    assert ap.read_bytes(IMAGE) == image
    print(f"peak memory after a 16 MiB image: {before} kB + {peak_memory_kb(ap) - before} kB")
    assert admin.upload("/uploadfrmw", image + b"x") == "Invalid image type"
    assert not ap.exists(IMAGE)


def test_a_key_with_a_long_chain_is_taken(ap, admin):
    chain = (KEYS / "trusted.key").read_bytes() + (KEYS / "trusted.crt").read_bytes()
    chain += (KEYS / "authority.crt").read_bytes() * 11
    print(f"a key and 12 certificates: {len(chain)} bytes")
    assert admin.upload("/uploadssl", chain) == "Ok"
    wait_until(lambda: not ap.daemon_pids(), "the daemon's end")
    assert ap.read_bytes("/etc/ssl_cert.pem") == chain
    ap.start_daemon()
