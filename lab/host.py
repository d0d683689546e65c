"""What every host of a site can do: run commands, hold files, and lend its network to the caller."""

import contextlib
import ipaddress
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
from pathlib import Path

from . import web_client
from .build import KEYS, LAB, PROJECT
from .namespaces import ENVIRONMENT, entry
from .waiting import PATIENCE, wait_until

PYTHON = "/usr/bin/python3"
LEGACY_TOOLS = ("iptables", "iptables-save", "iptables-restore")


class CommandFailed(Exception):
    pass


class Process:
    """A command that runs on until it is stopped, or until its site ends."""

    def __init__(self, popen, log):
        self.popen = popen
        self._log = log

    @property
    def output(self):
        return self._log.read_text(errors="replace")

    @property
    def running(self):
        return self.popen.poll() is None

    def wait(self, timeout=60):
        return self.popen.wait(timeout)

    def stop(self, how=signal.SIGTERM):
        if self.running:
            os.killpg(self.popen.pid, how)
        self.wait()

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.stop()


class Host:
    """A computer with the machine's programs. It shares the project and the temporary directory with the machine."""

    kind = "computer"

    def __init__(self, site, name):
        self.site = site
        self.name = name
        self.environment = dict(ENVIRONMENT)
        self.directory = site.directory / name
        self.directory.mkdir()
        self._root, root_from_outside = site.enclosure.add_disk(name)
        self._init = None
        self._pid = None
        self._processes = []
        self._agent = None
        self._agent_lock = threading.Lock()
        self._lay_out(root_from_outside)

    # --- Commands

    def command(self, *words):
        """The argument list that runs a command on this host. One word alone is a line for the shell."""
        words = ["/bin/sh", "-c", words[0]] if len(words) == 1 else words
        return [*entry(self.site.enclosure.pid, self._pid), *map(str, words)]

    def run(self, *words, input="", check=True, timeout=120):
        """Runs a command to its end and gives its CompletedProcess, in text, or in bytes when `input` is bytes."""
        text = isinstance(input, str)
        # Files rather than pipes, which a command that leaves a daemon behind would keep open.
        with tempfile.TemporaryFile() as stdout, tempfile.TemporaryFile() as stderr:
            process = self._start(words, stdin=subprocess.PIPE, stdout=stdout, stderr=stderr)
            try:
                process.communicate(input.encode() if text else input, timeout * PATIENCE)
            except subprocess.TimeoutExpired:
                os.killpg(process.pid, signal.SIGKILL)
                raise
            outputs = [os.pread(file.fileno(), file.tell(), 0) for file in (stdout, stderr)]
        if text:
            outputs = [output.decode(errors="replace") for output in outputs]
        if check and process.returncode != 0:
            raise CommandFailed(f"{self.name}: {words} ended with {process.returncode}\n{outputs[0]}{outputs[1]}")
        return subprocess.CompletedProcess(words, process.returncode, *outputs)

    def output(self, *words, **options):
        return self.run(*words, **options).stdout.strip()

    def succeeds(self, *words):
        return self.run(*words, check=False).returncode == 0

    def spawn(self, *words, stdin=subprocess.DEVNULL, stdout=None, environment=None):
        """Starts a command and gives its Process. What it prints is kept, unless `stdout` leads elsewhere."""
        descriptor, log = tempfile.mkstemp(prefix="process-", dir=self.directory)
        with open(descriptor, "ab") as file:
            popen = self._start(words, environment, stdin=stdin, stdout=stdout or file, stderr=file)
        self._processes.append(popen)
        return Process(popen, Path(log))

    def python(self, code, *arguments, **options):
        """Runs Python code, which can import from the project, and gives what it printed."""
        return self.output("env", f"PYTHONPATH={PROJECT}", PYTHON, "-c", code, *arguments, **options)

    def _start(self, words, environment=None, **streams):
        environment = {**self.environment, **(environment or {})}
        return subprocess.Popen(self.command(*words), env=environment, start_new_session=True, **streams)

    def pids(self, program):
        """The ids that the living processes of that name have on this host.

        Their own children are left out, which bear that name from their start until they run their command.
        """
        try:
            everyone = sorted(int(name) for name in os.listdir(self._proc) if name.isdigit())
        except OSError:
            return []
        found = {pid: re.search(rf"\({program}\) [^Z] (\d+)", self._read_proc(f"{pid}/stat")) for pid in everyone}
        parents = {pid: int(match[1]) for pid, match in found.items() if match}
        return [pid for pid, parent in parents.items() if parent not in parents]

    @property
    def _proc(self):
        return Path(f"/proc/{self.site.enclosure.pid}/root/proc/{self._pid}/root/proc")

    def _read_proc(self, name):
        try:
            return (self._proc / name).read_text(errors="replace")
        except OSError:
            return ""

    # --- Files

    def read(self, path):
        return self.run("cat", path).stdout

    def read_bytes(self, path):
        return self.run("cat", path, input=b"").stdout

    def write(self, path, content, mode=None):
        """Writes text or bytes, making the directories. A link is replaced, not followed."""
        script = 'mkdir -p "$(dirname "$0")" && if [ -L "$0" ]; then rm "$0"; fi && cat >"$0"'
        self.run("sh", "-c", script, path, input=content)
        if mode is not None:
            self.run("chmod", f"{mode:o}", path)

    def exists(self, path):
        return self.succeeds("test", "-e", path)

    # --- Network

    def socket(self, kind=socket.SOCK_STREAM, family=socket.AF_INET, protocol=0):
        """An ordinary socket for the caller, which lives in this host's network."""
        with self._agent_lock:
            if self._agent is None:
                self._agent, far_end = socket.socketpair(type=socket.SOCK_SEQPACKET)
                with far_end:
                    self.spawn(PYTHON, "-IS", LAB / "socket_agent.py", stdin=far_end)
            self._agent.send(b"%d %d %d" % (family, kind, protocol))
            (descriptor,) = socket.recv_fds(self._agent, 1, 1)[1]
        os.set_inheritable(descriptor, False)
        return socket.socket(fileno=descriptor)

    def resolve(self, name):
        """The IPv4 addresses that this host's resolver gives for a name."""
        with contextlib.suppress(ValueError):
            return [str(ipaddress.IPv4Address(name))]
        lines = self.output("getent", "ahostsv4", name, check=False).splitlines()
        return list(dict.fromkeys(line.split()[0] for line in lines))

    def connect(self, name, port, timeout=30):
        addresses = self.resolve(name)
        if not addresses:
            raise socket.gaierror(socket.EAI_NONAME, f"{self.name} cannot resolve {name}")
        connection = self.socket()
        connection.settimeout(timeout)
        try:
            connection.connect((addresses[0], port))
        except OSError:
            connection.close()
            raise
        return connection

    def http(self, url, **options):
        """Makes one request and gives its Response. See web_client.request for the options."""
        return web_client.request(self, url, **options)

    def listens(self, port, protocol="tcp"):
        """Read from the kernel's tables without starting a program, since it is asked over and over."""
        waiting = {"tcp": "0A", "udp": "07"}[protocol]
        tables = self._read_proc(f"1/net/{protocol}") + self._read_proc(f"1/net/{protocol}6")
        rows = map(str.split, tables.splitlines())
        return any(row[1].endswith(f":{port:04X}") and row[3] == waiting for row in rows)

    def address_of(self, device):
        links = json.loads(self.output("ip", "-json", "-4", "address", "show", "dev", device))
        return next((address["local"] for link in links for address in link["addr_info"]), None)

    # --- Life

    @property
    def running(self):
        return self._init is not None and self._init.poll() is None

    def power_off(self):
        """Ends every process at once, as a power cut does."""
        if self.running:
            self.site.enclosure.run("sh", "-c", f"kill -KILL {self._pid}", check=False)
        for process in self._processes:
            process.wait()
        self._processes = []
        if self._agent is not None:
            self._agent.close()
            self._agent = None

    def _lay_out(self, root):
        for directory in ("etc/ssl/certs", "root", "usr/bin", "usr/sbin", "usr/lib"):
            (root / directory).mkdir(parents=True)
        for link in ("bin", "sbin", "lib", "lib64"):
            (root / link).symlink_to(f"usr/{link}")
        for tool in LEGACY_TOOLS:
            (root / "usr/sbin" / tool).symlink_to("xtables-legacy-multi")
        shutil.copy(KEYS / "authority.crt", root / "etc/ssl/certs/ca-certificates.crt")
        (root / "etc/inittab").write_text("::sysinit:/bin/true\n")
        (root / "etc/resolv.conf").write_text("")
        (root / "etc/hosts").write_text(f"127.0.0.1 localhost {self.name}\n")

    def _shares(self):
        return ["ro:/var", f"rw:{tempfile.gettempdir()}", f"rw:{PROJECT}"]

    def _start_init(self, *unshare_options):
        own = ["--net", "--mount", "--pid", "--uts", "--ipc", "--fork", *unshare_options]
        arguments = [self.name, self._root, self.directory, self.kind, *self._shares()]
        with open(self.directory / "console", "ab") as console:
            self._init = subprocess.Popen(
                [*self.site.enclosure.entry, "unshare", *own, LAB / "start-host", *arguments],
                stdin=subprocess.DEVNULL,
                stdout=subprocess.PIPE,
                stderr=console,
                env=ENVIRONMENT,
                start_new_session=True,
            )
        self._processes.append(self._init)
        with self._init.stdout as announcement:
            self._pid = announcement.readline().decode().strip()
        if not self._pid:
            raise RuntimeError(f"{self.name} did not start:\n{(self.directory / 'console').read_text()}")
        (self.directory / "entry").write_text("\0".join(entry(self.site.enclosure.pid, self._pid)))

    def _plug(self, device, mac, segment=None):
        """Gives the host a network device. Its packets are never larger than a real cable's, which shaping needs."""
        cable = f"{self.name}.{device}"
        self.site.enclosure.ip(
            f"link add name {cable} up type veth peer name {device} address {mac} gso_max_segs 1 netns {self._pid}"
        )
        self._patch(device, segment)

    def _patch(self, device, segment):
        """Moves the far end of a device's cable to another segment, or to none."""
        self.site.enclosure.ip(f"link set dev {self.name}.{device} " + (f"master {segment}" if segment else "nomaster"))

    def wait_for_listener(self, process, port, protocol):
        wait_until(lambda: self.listens(port, protocol) or not process.running, f"port {port} on {self.name}")
        if not process.running:
            raise CommandFailed(f"{self.name}: the server for port {port} ended:\n{process.output}")
