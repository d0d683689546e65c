"""The lab itself: that it keeps the machine out of harm's way, and its command line."""

import errno
import os
import subprocess
import sys
import time
from pathlib import Path

import pytest

from lab import PROJECT, wait_until


@pytest.fixture(scope="module")
def site(make_site):
    return make_site(aps=2).boot_base()


@pytest.fixture(params=["ap", "guest", "internet"])
def host(request, site):
    return getattr(site, request.param)


def processes_in(pid_namespace):
    def namespace(process):
        try:
            return os.readlink(process / "ns/pid")
        except OSError:
            return None

    return [process for process in Path("/proc").glob("[0-9]*") if namespace(process) == pid_namespace]


def test_a_host_shares_no_namespace_with_the_machine(host):
    for kind in ("user", "net", "mnt", "pid", "uts", "ipc"):
        assert host.output("readlink", f"/proc/self/ns/{kind}") != os.readlink(f"/proc/self/ns/{kind}")


def test_the_machines_system_files_and_kernel_are_out_of_reach(host):
    for path in ("/etc/written-in-the-lab", "/usr/bin/written-in-the-lab"):
        host.write(path, "")
        assert not Path(path).exists()
    assert host.exists("/proc/sys/kernel/core_pattern")
    assert host.output("find /proc/sys/kernel /proc/sys/vm /proc/sysrq-trigger -writable", check=False) == ""
    assert host.output("find /dev -type b") == ""


def test_an_access_point_cannot_write_to_the_project(ap):
    assert "Read-only" in ap.run("touch", PROJECT / "written-in-the-lab", check=False).stderr


def test_setting_the_clock_or_the_password_stays_on_the_access_point(ap):
    assert "2001" in ap.output("date", "--set=2001-02-03 04:05:06")
    assert ap.calls("date") == [["date", "--set=2001-02-03 04:05:06"]]
    assert time.gmtime().tm_year > 2001
    # The time that it is anyway, so that a lab without this protection would do no harm.
    attempt = ap.run("python3", "-c", "import time; time.clock_settime(0, time.time())", check=False)
    assert "PermissionError" in attempt.stderr

    before = ap.read("/etc/shadow")
    ap.run("passwd", "root", input="new\nnew\n")
    assert ap.read("/etc/shadow") != before


def test_no_route_leads_out(site):
    assert "default" not in site.internet.output("ip", "route")
    with pytest.raises(OSError) as raised:
        site.internet.connect("192.0.2.1", 80)
    assert raised.value.errno == errno.ENETUNREACH


def test_a_reboot_ends_only_that_access_point_and_keeps_its_flash(site):
    ap = site.aps[1]
    ap.write("/etc/kept", "")
    ap.write("/tmp/lost", "")
    ap.run("reboot -f -n", check=False)
    wait_until(lambda: ap.rebooted, "the reboot")
    assert site.ap.running and not site.ap.rebooted

    ap.power_on()
    ap.boot_base()
    assert ap.exists("/etc/kept") and not ap.exists("/tmp/lost")


def test_cables_can_be_moved_and_cut(site):
    ap, guest = site.aps[1], site.add_guest(site.ap)
    guest.join(ap)
    assert guest.mac in ap.read("/tmp/dhcp.leases")
    assert ap.succeeds("fping", "198.51.100.1")
    ap.cut_wan()
    assert not ap.succeeds("fping", "-r0", "198.51.100.1")
    ap.restore_wan()
    wait_until(lambda: ap.succeeds("fping", "198.51.100.1"), "the WAN")


def test_a_site_ends_with_an_owner_that_is_killed(tmp_path):
    code = "import lab; print(lab.Site().ap.output('readlink /proc/1/ns/pid'), flush=True); input()"
    environment = {**os.environ, "TMPDIR": str(tmp_path)}
    streams = {"stdin": subprocess.PIPE, "stdout": subprocess.PIPE, "text": True}
    with subprocess.Popen([sys.executable, "-c", code], cwd=PROJECT, env=environment, **streams) as owner:
        namespace = owner.stdout.readline().strip()
        assert processes_in(namespace)
        owner.kill()
    wait_until(lambda: not processes_in(namespace), "the site's end")


def test_up_exec_and_down(tmp_path):
    def lab(*words, **options):
        environment = {**os.environ, "KELVARO_SITE": f"test-{os.getpid()}", "TMPDIR": str(tmp_path)}
        return subprocess.run([PROJECT / "lab/lab", *words], env=environment, capture_output=True, text=True, **options)

    try:
        started = lab("up", "--guests", "2", "--memory", "64", "--base-only")
        assert started.returncode == 0, started.stderr
        assert "up already" in lab("up").stderr
        echoed = lab("exec", "guest2", "sh", "-c", "cat; id -u; echo oh >&2; exit 7", input="in\n")
        assert (echoed.returncode, echoed.stdout, echoed.stderr) == (7, "in\n0\n", "oh\n")
        assert "65536 kB" in lab("exec", "ap1", "grep", "MemTotal", "/proc/meminfo").stdout
        assert "no host" in lab("exec", "ap2", "true").stderr
        namespace = lab("exec", "ap1", "readlink", "/proc/1/ns/pid").stdout.strip()
        assert processes_in(namespace)
    finally:
        assert lab("down").returncode == 0
    assert not list(tmp_path.iterdir())
    assert "not up" in lab("exec", "ap1", "true").stderr
    assert not processes_in(namespace)
