"""The size of the daemon as the device gets it."""

import subprocess
import tempfile
from pathlib import Path

from lab import build

from .result import Result


def measure():
    daemon = build.prepare("mips") / "daemon/kelvaro"
    with tempfile.TemporaryDirectory() as directory:
        stripped = Path(directory) / "kelvaro"
        subprocess.run(["mips-linux-gnu-strip", "-o", stripped, daemon], check=True)
        return {"mips_kb": Result("stripped MIPS daemon, libraries apart", "kB", stripped.stat().st_size / 1024)}
