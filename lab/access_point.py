"""An access point: the stand-in base system with the firmware's file tree on top."""

import glob
import hashlib
import re
import shutil
import signal
from pathlib import Path

from .build import LAB, PROJECT, settings
from .host import Host
from .namespaces import HAS_TIME_NAMESPACES
from .waiting import wait_until

ADMIN_PASSWORD = "lab-admin"
CONFIGURATION = "/etc/kelvaroconfig.ini"
DAEMON = "/usr/sbin/kelvaro"
FIRST_FIRMWARE_SERVICE = 98
LAN_PORT, WAN_PORT = "eth0.1", "eth0.2"
PORTS = (LAN_PORT, WAN_PORT, "wlan0", "wlan0-1", "wlan1", "wlan1-1")

# The device has BusyBox's versions of these, and the shipped scripts must make do with them.
BUSYBOX_TOOLS = {
    "usr/bin": "sh ash awk cat cut grep head killall logger ls md5sum pidof ps sed sleep tail tr usleep",
    "usr/sbin": "ifconfig reboot syslogd udhcpc",
}
# What the machine's programs need of the machine's /etc.
BORROWED = ("ld.so.cache", "protocols", "services", "ssl/openssl.cnf")
# A daemon's output goes nowhere, so reports go to files. Nothing here frees its memory before it exits.
SANITIZER_OPTIONS = {
    "ASAN_OPTIONS": "log_path=/lab/sanitizer detect_leaks=0 handle_abort=1 detect_stack_use_after_return=1",
    "UBSAN_OPTIONS": "log_path=/lab/sanitizer print_stacktrace=1",
    "TSAN_OPTIONS": "log_path=/lab/sanitizer second_deadlock_stack=1",
}


def _copy_over(source, root):
    """Like copytree, but follows the root's links to directories and replaces its links to files."""
    for path in sorted(source.rglob("*")):
        target = root / path.relative_to(source)
        if "__pycache__" in path.parts:
            continue
        if path.is_dir() and not path.is_symlink():
            target.mkdir(exist_ok=True)
        else:
            target.unlink(missing_ok=True)
            shutil.copy2(path, target, follow_symlinks=False)


class AccessPoint(Host):
    kind = "device"

    def __init__(self, site, number, memory):
        super().__init__(site, f"ap{number}")
        self.number = number
        self.mac = self._mac(LAN_PORT)
        self.environment.update(SANITIZER_OPTIONS)
        self.set_memory(memory)
        (self.directory / "cpuinfo").write_text("machine\t\t\t: TP-Link EAP245 v3\nprocessor\t\t: 0\n")
        for log in ("syslog", "calls"):
            (self.directory / log).touch()
        for port in PORTS:
            if port != WAN_PORT:
                site.enclosure.add_segment(self.segment(port))
        site.internet.reserve(self._mac(WAN_PORT), 10 + number)

    # --- Power and boot

    def power_on(self, uptime=0):
        """Starts the system log and runs the first-boot scripts. /etc is kept from before; /tmp is not."""
        self.power_off()
        for port in PORTS if self._init else ():
            self.site.enclosure.run("ip", "link", "delete", f"{self.name}.{port}", check=False)
        machine_uptime = int(float(Path("/proc/uptime").read_text().split()[0]))
        self._start_init(*(["--time", f"--boottime={uptime - machine_uptime}"] if HAS_TIME_NAMESPACES else []))
        for port in PORTS:
            self._plug(port, self._mac(port), self.segment(port))
        self.run("/lib/lab/power-on")

    def boot_base(self):
        """Starts the base system's services, and none of the firmware's."""
        self.run("/lib/lab/start-services", 0, FIRST_FIRMWARE_SERVICE - 1)
        if self.uci_get("network.wan.proto") == "dhcp":
            wait_until(lambda: self.output("ip", "route", "show", "default"), f"the WAN lease of {self.name}")

    def boot(self, wait=True):
        """Starts every service in its order, as the device does."""
        self.boot_base()
        self.spawn("/lib/lab/start-services", FIRST_FIRMWARE_SERVICE, 99)
        if wait:
            self.wait_serving()

    @property
    def rebooted(self):
        """Whether it has asked the kernel for a restart. It then stays off until `power_on`."""
        return self._init.poll() == -signal.SIGHUP

    # --- The daemon

    def start_daemon(self, reload=True, wait=True, shiftable_clock=False):
        """Starts the daemon with no watchdog and gives its Process: in the service variant, that of the parent.

        When it ends to make a change of the LAN's size take effect, waiting for it starts it once more.
        """
        environment = self._clock_environment() if shiftable_clock else None
        mark = len(self.syslog())
        process = self.spawn("env", DAEMON, *(["-r"] if reload else []), environment=environment)
        if wait:
            wait_until(lambda: self.serving or not (process.running or self.daemon_pids()), "the daemon", timeout=400)
            if not self.serving and self.logged(r": (service network|odhcpd) restart$", since=mark):
                return self.start_daemon(shiftable_clock=shiftable_clock)
            if not self.serving:
                raise RuntimeError(f"the daemon ended:\n{process.output}\n" + "\n".join(self.syslog(mark)[-20:]))
        return process

    def kill_daemon(self):
        self.run("killall", "-KILL", "kelvaro", check=False)
        wait_until(lambda: not self.daemon_pids() and not self.serving, "the daemon's end")

    def daemon_pids(self):
        return self.pids("kelvaro")

    @property
    def serving(self):
        return self.listens(8081)

    def wait_serving(self, timeout=400):
        wait_until(lambda: self.serving, f"the web server of {self.name}", timeout)

    def shift_clock(self, seconds):
        """Sets the wall clock of a daemon started with `shiftable_clock` that far from the true time."""
        (self.directory / "clock.new").write_text(f"{seconds:+d}\n")
        (self.directory / "clock.new").rename(self.directory / "clock")

    # --- Settings

    def configure(self, **keys):
        """Sets keys of the daemon's configuration file."""
        lines = [line for line in self.read(CONFIGURATION).splitlines() if line.split("=")[0].strip() not in keys]
        lines += [f"{key} = {value} ;" for key, value in keys.items()]
        self.write(CONFIGURATION, "\n".join(lines) + "\n")

    def uci_get(self, key):
        """The value, staged changes included, or None."""
        done = self.run("uci", "-q", "get", key, check=False)
        return done.stdout.removesuffix("\n") if done.returncode == 0 else None

    def uci_set(self, values):
        """Sets and commits a dictionary of keys and values. None deletes."""
        for key, value in values.items():
            self.run("uci", *(["delete", key] if value is None else ["set", f"{key}={value}"]))
        self.run("uci", "commit")

    def set_memory(self, megabytes):
        total = round(megabytes * 1024)
        sizes = {"MemTotal": total, "MemFree": total // 2, "MemAvailable": total // 2, "Buffers": 0, "Cached": 0}
        (self.directory / "meminfo").write_text("".join(f"{key + ':':<16}{kb:8} kB\n" for key, kb in sizes.items()))

    # --- What happened

    def syslog(self, since=0):
        """The system log's lines, over all boots. `since` is an earlier length of this list."""
        return (self.directory / "syslog").read_text(errors="replace").splitlines()[since:]

    def logged(self, pattern, since=0):
        return [line for line in self.syslog(since) if re.search(pattern, line)]

    def wait_for_log(self, pattern, since=0, timeout=120):
        return wait_until(lambda: self.logged(pattern, since), f"{pattern!r} in the log of {self.name}", timeout)[0]

    def calls(self, tool=None, since=0):
        """The calls of stand-ins and init scripts, each a list of words. `since` is an earlier length of `calls()`."""
        records = (self.directory / "calls").read_bytes().decode(errors="replace").split("\x1e")[since:-1]
        return [words for words in (record.split("\x1f") for record in records) if tool in (None, words[0])]

    def sanitizer_reports(self):
        return "".join(path.read_text(errors="replace") for path in self.directory.glob("sanitizer.*"))

    def rules(self, table="filter", chain=None):
        return self.output("iptables", "-t", table, "-S", *filter(None, [chain])).splitlines()

    @property
    def flashed(self):
        """The image that sysupgrade last flashed, or None."""
        image = self.directory / "flashed.img"
        return image.read_bytes() if image.exists() else None

    # --- Cables

    @property
    def wan_address(self):
        return self.address_of(WAN_PORT)

    def cut_wan(self):
        self._patch(WAN_PORT, None)

    def restore_wan(self):
        self._patch(WAN_PORT, self.segment(WAN_PORT))

    def segment(self, port):
        return "wan" if port == WAN_PORT else f"{self.name}+{port}"

    def _mac(self, port):
        return f"02:ab:cd:ef:{self.number:02x}:{PORTS.index(port) + 1:02x}"

    def _clock_environment(self):
        self.shift_clock(0)
        return {
            "LD_PRELOAD": glob.glob("/usr/lib/*/faketime/libfaketimeMT.so.1")[0],
            "FAKETIME_TIMESTAMP_FILE": "/lab/clock",
            "FAKETIME_NO_CACHE": "1",
            "FAKETIME_DONT_FAKE_MONOTONIC": "1",
            "FAKETIME_FORCE_MONOTONIC_FIX": "0",
        }

    def _shares(self):
        return ["ro:/etc/alternatives", f"ro:{PROJECT}", f"ro:{self.site.build}"]

    def _lay_out(self, root):
        super()._lay_out(root)
        (root / "var").symlink_to("tmp")
        for directory, tools in BUSYBOX_TOOLS.items():
            for tool in tools.split():
                (root / directory / tool).symlink_to("/usr/bin/busybox")
        for name in BORROWED:
            shutil.copy(f"/etc/{name}", root / "etc" / name)
        _copy_over(LAB / "base", root)
        _copy_over(self.site.firmware, root)
        account = f"admin:{settings()['ADMIN_REALM']}"
        digest = hashlib.md5(f"{account}:{ADMIN_PASSWORD}".encode()).hexdigest()
        (root / "www/kelvaro/.kvpasswd").write_text(f"{account}:{digest}\n")
