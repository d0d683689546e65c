"""The device's file tree, and the builds that must be refused."""

import subprocess

import pytest

from lab.build import PROJECT

MODES = {
    0o755: "usr/sbin/kelvaro usr/sbin/kwatch usr/sbin/zzscript.sh etc/init.d/kelvaro etc/init.d/kwatch"
    " etc/init.d/zzscript etc/board.d/04_net_correction",
    0o644: "etc/whitelist.txt etc/devwhitelist.txt etc/userwhitelist.txt etc/sysupgrade_file.txt"
    " www/kelvaro/admin.html www/kelvaro/login.html",
    0o600: "etc/kelvaroconfig.ini etc/modem_db etc/ssl_cert.pem www/kelvaro/.kvpasswd lib/wifi/zz-kelvaro.sh",
}


@pytest.fixture(scope="module")
def site(make_site):
    return make_site(aps=0)


def run(*words):
    return subprocess.run(words, capture_output=True, text=True)


def test_files_have_their_modes(site):
    expected = {path: mode for mode, paths in MODES.items() for path in paths.split()}
    assert {path: (site.firmware / path).stat().st_mode & 0o7777 for path in expected} == expected


def test_nothing_is_installed_without_destdir(guest):
    done = guest.run("cmake", "--install", guest.site.build, check=False)
    assert "Set DESTDIR" in done.stderr
    assert not guest.exists("/usr/sbin/kwatch")


def test_a_device_package_needs_a_peer_key_of_its_own(tmp_path):
    configure = ["cmake", "-S", PROJECT, "-B", tmp_path, "-DKELVARO_DEVICE_PACKAGE=ON"]
    refused = run(*configure)
    assert refused.returncode != 0 and "KELVARO_PEER_PRIVATE_KEY" in refused.stderr

    own = tmp_path / "own.cmake"
    own.write_text(f'set(KELVARO_PEER_PRIVATE_KEY {"5a" * 32})\nset(KELVARO_RADIUS_SECRET "a;b#c")\n')
    assert run(*configure, f"-DKELVARO_SETTINGS={own}").returncode == 0
    assert 'rad_secret = "a;b#c" ;\n' in (tmp_path / "files/etc/kelvaroconfig.ini").read_text()


def test_a_hook_without_a_place_stops_the_build(tmp_path):
    (tmp_path / "src").mkdir()
    for name in ("dnsmasq.c", "rfc1035.c", "rfc2131.c"):
        (tmp_path / "src" / name).write_text('#include "dnsmasq.h"\n')
    done = run(PROJECT / "resolver/dnsmasq/insert-hooks", tmp_path)
    assert done.returncode != 0 and "no place for 'kelvaro_resolver_start" in done.stderr
