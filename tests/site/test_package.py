"""The device's file tree, and the builds that must be refused."""

import re
import subprocess

import pytest

import crowd
from lab.administrator import Administrator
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


def conffiles():
    recipe = (PROJECT / "package/kelvaro/Makefile").read_text()
    return re.search(r"^define Package/kelvaro/conffiles\n(.*?)^endef", recipe, re.M | re.S)[1].split()


def digests(ap, paths):
    """The MD5 digest of each of the paths that exists."""
    listed = ap.run("md5sum", *paths, check=False).stdout.splitlines()
    return {path: digest for digest, path in (line.split(maxsplit=1) for line in listed)}


# An upgrade of the package puts back, as shipped, each of its files that the recipe does not call configuration.
def test_what_the_administrator_changes_is_kept_by_a_package_upgrade(new_site):
    site = new_site(guests=1).boot_daemon(reload=False)
    shipped = sorted(f"/{path.relative_to(site.firmware)}" for path in site.firmware.rglob("*") if path.is_file())
    before = digests(site.ap, shipped)
    admin = Administrator(site.guest)
    assert admin.log_in()

    assert crowd.save_settings(admin, inactive=1234) == "ok"
    assert admin.call("/set_whitelist", white_list="a.example|") == "ok"
    assert admin.call("/set_dev_whitelist", dev_white_list="02:00:00:00:00:01|") == "ok"
    assert admin.call("/set_password", password="our own") == "ok"

    changed = {path for path, digest in digests(site.ap, shipped).items() if before.get(path) != digest}
    assert "/www/kelvaro/.kvpasswd" in changed
    assert changed - set(conffiles()) == set()


# Every value that a real device must change, with made-up values of the forms that the guide asks for.
OWN_SETTINGS = {
    "PEER_PRIVATE_KEY": "5a" * 32,
    "RADIUS_SECRET": "a;b#c",
    "STAFF_PASSPHRASE": "our staff passphrase",
    "ADMIN_REALM": "cloud.maker.invalid",
    "ADMIN_DIGEST": "0123456789abcdef0123456789abcdef",
    "ROOT_PASSWORD_ENTRY": "$1$abcdefgh$0123456789abcdefghijkl",
    "PORTAL_API_KEY": "2f0e4d6c-8b1a-4c3e-9d5f-7a6b8c9d0e1f",
    "UPDATE_PUBLIC_KEY": "RW" + "A" * 54,
    "PORTAL_URL": "https://portal.maker.invalid/login",
    "FORMER_PORTAL_HOST": "old-portal.maker.invalid",
    "LOCAL_PORTAL_HOST": "login.maker.invalid",
    "FORMER_LOCAL_PORTAL_HOST": "hotspot.maker.invalid",
    "PORTAL_PAGE_URL": "https://portal.maker.invalid/welcome",
    "PORTAL_ADVERT_URLS": "https://content.maker.invalid/1.jpg;https://content.maker.invalid/2.jpg",
    "RADIUS_ADDRESS_A": "100.64.0.10",
    "RADIUS_ADDRESS_B": "100.64.0.11",
    "DEFAULT_DNS_SERVER": "100.64.0.54",
    "SHIPPED_DNS_SERVER": "100.64.0.53",
    "STATIC_WAN_DNS": "100.64.0.53;100.64.0.54",
    "CLOUD_API_URL": "https://api.maker.invalid/v1",
    "CLOUD_CONSOLE_ORIGIN": "https://cloud.maker.invalid",
    "CONTROLLER_HOST": "controller.maker.invalid",
    "PUBLIC_ADDRESS_URL": "http://address.maker.invalid/",
    "UPDATE_HOST": "update.maker.invalid",
    "BUILTIN_GARDEN_ADDRESSES": "100.64.1.1;100.64.1.2",
    "GARDEN_KELVARO": "*.maker.invalid;cloud.maker.invalid",
    "MAKER_PORTAL_DOMAINS": "portal.maker.invalid;cloud.maker.invalid",
}


def configure_device_package(directory, settings):
    own = directory / "own.cmake"
    own.write_text("".join(f"set(KELVARO_{name} [[{value}]])\n" for name, value in settings.items()))
    return run(
        "cmake",
        "-S",
        PROJECT,
        "-B",
        directory / "build",
        "-DKELVARO_DEVICE_PACKAGE=ON",
        f"-DKELVARO_SETTINGS={own}",
    )


def test_a_device_package_is_refused_while_a_setting_keeps_its_public_default(tmp_path):
    refused = configure_device_package(tmp_path, {})
    assert refused.returncode != 0
    assert "cannot be built with the public defaults" in refused.stderr
    assert {name for name in OWN_SETTINGS if f"KELVARO_{name}" not in refused.stderr.replace("\n  ", " ")} == set()

    for name in ("STAFF_PASSPHRASE", "UPDATE_PUBLIC_KEY", "CONTROLLER_HOST"):
        refused = configure_device_package(tmp_path, {key: value for key, value in OWN_SETTINGS.items() if key != name})
        assert refused.returncode != 0 and f"KELVARO_{name}:" in refused.stderr, name


def test_a_device_package_builds_with_settings_of_its_own(tmp_path):
    assert configure_device_package(tmp_path, OWN_SETTINGS).returncode == 0
    assert 'rad_secret = "a;b#c" ;\n' in (tmp_path / "build/files/etc/kelvaroconfig.ini").read_text()


def test_a_hook_without_a_place_stops_the_build(tmp_path):
    (tmp_path / "src").mkdir()
    for name in ("dnsmasq.c", "rfc1035.c", "rfc2131.c"):
        (tmp_path / "src" / name).write_text('#include "dnsmasq.h"\n')
    done = run(PROJECT / "resolver/dnsmasq/insert-hooks", tmp_path)
    assert done.returncode != 0 and "no place for 'kelvaro_resolver_start" in done.stderr
