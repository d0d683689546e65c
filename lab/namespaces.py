"""The outermost namespaces of a site, and the way into them and into its hosts."""

import os
import subprocess
from pathlib import Path

ENVIRONMENT = {"PATH": "/usr/sbin:/usr/bin:/sbin:/bin", "HOME": "/root", "LANG": "C.UTF-8"}
HAS_TIME_NAMESPACES = os.path.exists("/proc/self/ns/time")


def entry(site_pid, host_pid=1):
    """The words to put before a command to run it beside a process of the site, numbered as the site numbers it."""
    kinds = {"user": "user", "mount": "mnt", "net": "net", "pid": "pid", "uts": "uts", "ipc": "ipc"}
    if HAS_TIME_NAMESPACES:
        kinds["time"] = "time"
    options = [f"--{option}=/proc/{site_pid}/root/proc/{host_pid}/ns/{kind}" for option, kind in kinds.items()]
    # A lab started in the background, or under nohup, would pass on ignored signals: a device's programs have none,
    # and a host's end by SIGHUP, which tells a reboot, must reach its owner.
    return ["/usr/bin/env", "--default-signal", "/usr/bin/nsenter", "--preserve-credentials", *options]


class Enclosure:
    """Holds the cables between the hosts, and nothing that leads out.

    Its first process only waits for its standard input to close, so the site ends with its owner, however that ends.
    """

    def __init__(self, directory):
        self.storage = directory / "storage"
        self.storage.mkdir()
        own = ["--map-root-user", "--net", "--pid", "--uts", "--ipc", "--fork", "--mount-proc"]
        if HAS_TIME_NAMESPACES:
            own.append("--time")
        quiet = "sysctl -qew net.ipv6.conf.default.disable_ipv6=1 net.bridge.bridge-nf-call-iptables=0"
        self._process = subprocess.Popen(
            ["unshare", *own, "sh", "-ec", f"{quiet}; echo ready; exec cat"],
            stdin=subprocess.PIPE,
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
            env=ENVIRONMENT,
            cwd="/",
            start_new_session=True,
        )
        if not self._process.stdout.readline():
            raise RuntimeError(f"cannot make the site's namespaces: {self._process.communicate()[1].decode()}")
        self.pid = self._process.pid
        self.entry = entry(self.pid)

    def run(self, *words, input=None, check=True):
        done = subprocess.run([*self.entry, *words], input=input, capture_output=True, text=True, env=ENVIRONMENT)
        if check and done.returncode != 0:
            raise RuntimeError(f"{words} failed: {done.stderr}")

    def ip(self, *commands):
        self.run("ip", "-batch", "-", input="\n".join(commands) + "\n")

    def add_segment(self, name):
        self.ip(f"link add name {name} up type bridge")

    def add_disk(self, name):
        """Makes a file system in memory. Gives its path inside the enclosure and its path from outside."""
        inside = self.storage / name
        self.run("mount", "--mkdir", "-t", "tmpfs", "-o", "mode=755", "tmpfs", inside)
        return inside, Path(f"/proc/{self.pid}/root{inside}")

    def close(self):
        self._process.communicate()
