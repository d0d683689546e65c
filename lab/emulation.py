"""Runs firmware that was built for another processor, without registering anything with the machine's kernel."""

import re
import shutil
from pathlib import Path

PROGRAMS = ("kelvaro", "kwatch")
HOME = Path("usr/lib/emulated")


def processor_of(build):
    """The processor that a build is for, or None for this machine's."""
    named = re.search(r"^CMAKE_SYSTEM_PROCESSOR:\w+=(.+)$", (build / "CMakeCache.txt").read_text(), re.MULTILINE)
    return named and named[1]


def add_launchers(tree, processor, sysroot):
    """Moves each program in the device's file tree aside, and puts a script in its place that starts it under qemu."""
    (tree / HOME).mkdir(parents=True)
    for name in PROGRAMS:
        launcher = tree / "usr/sbin" / name
        launcher.rename(tree / HOME / f"{name}.{processor}")
        # A process is named after the path that it was started by, and killall and pidof look for that name.
        (tree / HOME / name).symlink_to(shutil.which(f"qemu-{processor}"))
        launcher.write_text(f'#!/bin/sh\nexec /{HOME}/{name} -L "{sysroot}" /{HOME}/{name}.{processor} "$@"\n')
        launcher.chmod(0o755)
