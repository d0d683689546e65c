"""Runs a command under User Mode Linux, for the kernel features that the machine's own kernel may lack."""

import functools
import os
import shlex
import signal
import subprocess
import tempfile
from pathlib import Path

from .build import LAB, PROJECT, prepare
from .namespaces import ENVIRONMENT

POLICER_PROBE = (
    "tc qdisc add dev lo ingress && tc filter add dev lo ingress u32 match u8 0 0 police rate 1mbit burst 9k"
)


@functools.cache
def kernel_has_policer():
    command = ["unshare", "--map-root-user", "--net", "sh", "-c", POLICER_PROBE]
    return subprocess.run(command, capture_output=True, env=ENVIRONMENT).returncode == 0


def inside():
    return "User Mode Linux" in Path("/proc/cpuinfo").read_text()


def run(*words, timeout=1200):
    """Runs the command in the project's directory, on the machine's files. Gives its exit status and its output."""
    with tempfile.TemporaryDirectory(prefix="kelvaro-uml-") as name:
        job = Path(name)
        environment = [f"{key}={value}" for key, value in {**ENVIRONMENT, "KELVARO_BUILD": prepare()}.items()]
        command = shlex.join(["env", *environment, *map(str, words)])
        (job / "command").write_text(f"cd {shlex.quote(str(PROJECT))} && exec {command}\n")
        console = _boot(job, timeout)
        if not (job / "status").exists():
            raise RuntimeError(f"User Mode Linux ended early:\n{console}")
        return int((job / "status").read_text()), (job / "output").read_text(errors="replace")


def _boot(job, timeout):
    root = ["root=/dev/root", "rootfstype=hostfs", "rootflags=/", "rw"]
    options = ["mem=1024M", "con=null", "con0=null,fd:1", "quiet", f"uml_dir={job}", f"init={LAB / 'uml-init'}"]
    # The kernel signals its whole process group when it halts.
    kernel = subprocess.Popen(
        ["linux.uml", *root, *options, f"JOB={job}"],
        stdin=subprocess.DEVNULL,
        stdout=subprocess.PIPE,
        stderr=subprocess.STDOUT,
        start_new_session=True,
    )
    try:
        return kernel.communicate(timeout=timeout)[0].decode(errors="replace")
    finally:
        if kernel.poll() is None:
            os.killpg(kernel.pid, signal.SIGKILL)
            kernel.wait()
