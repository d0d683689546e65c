"""The builds that the lab runs, their settings, and the keys that the lab makes for them."""

import contextlib
import fcntl
import functools
import os
import subprocess
from pathlib import Path

from . import emulation

LAB = Path(__file__).resolve().parent
PROJECT = LAB.parent
KEYS = PROJECT / "build/lab-keys"

CERTIFIED_NAMES = "DNS:*.kelvaro.example,DNS:www.example,IP:198.51.100.1"


def _run(*words, **options):
    done = subprocess.run(words, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, **options)
    if done.returncode != 0:
        raise RuntimeError(f"{' '.join(map(str, words))} failed:\n{done.stdout}")
    return done.stdout


@contextlib.contextmanager
def _turn(name, kind=fcntl.LOCK_EX):
    """Nothing reads a build directory while a site that starts beside it builds there."""
    KEYS.mkdir(parents=True, exist_ok=True)
    with open(KEYS / f"{name}.lock", "w") as lock:
        fcntl.flock(lock, kind)
        yield


@functools.cache
def settings():
    """The build settings by name, without KELVARO_. The items of a list are joined by ";"."""
    lines = _run("cmake", "-P", LAB / "print-settings.cmake").splitlines()
    return dict(line.removeprefix("KELVARO_").split("=", 1) for line in lines)


def _make_certificate(name, *options):
    new_key = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout", f"{name}.key"]
    output = ["-subj", f"/CN=Kelvaro lab {name}", "-days", "3650", "-out", f"{name}.crt"]
    _run("openssl", "req", "-x509", *new_key, *output, *options, cwd=KEYS)


def _make_keys():
    if (KEYS / "update.pub").exists():
        return
    server = ["-addext", f"subjectAltName={CERTIFIED_NAMES}", "-addext", "basicConstraints=CA:FALSE"]
    _make_certificate("authority")
    _make_certificate("trusted", *server, "-CA", "authority.crt", "-CAkey", "authority.key")
    _make_certificate("untrusted", *server)
    for name in ("foreign", "update"):
        _run("signify-openbsd", "-G", "-n", "-p", f"{name}.pub", "-s", f"{name}.sec", cwd=KEYS)


def _configure(preset, directory):
    key = (KEYS / "update.pub").read_text().splitlines()[1]
    cache = directory / "CMakeCache.txt"
    if not (directory / "build.ninja").exists() or key not in cache.read_text():
        _run("cmake", "--preset", preset, f"-DKELVARO_UPDATE_PUBLIC_KEY={key}", cwd=PROJECT)


def _shipped_targets(directory):
    """What "all" is made of, less the tests."""
    _run("ninja", "-C", directory, "build.ninja")
    inputs = _run("ninja", "-C", directory, "-t", "query", "all").split("outputs:")[0].splitlines()[2:]
    return [target for target in map(str.strip, inputs) if target and not target.startswith("tests/")]


@functools.cache
def build(preset="dev"):
    """Brings the firmware in build/PRESET up to date, with the lab's update key built in."""
    directory = PROJECT / "build" / preset
    with _turn("keys"):
        _make_keys()
    with _turn(preset):
        _configure(preset, directory)
        _run("cmake", "--build", directory, "--target", *_shipped_targets(directory))


def prepare(preset="dev"):
    """Gives the directory of a preset's build, which is first brought up to date unless the environment forbids it."""
    if {"KELVARO_BUILD", "KELVARO_PREBUILT"}.isdisjoint(os.environ):
        build(preset)
    with _turn("keys"):
        _make_keys()
    return Path(os.environ.get("KELVARO_BUILD", PROJECT / "build" / preset)).resolve()


def install(directory, destination):
    """Lays out the device's file tree. A build that has no DNS server of its own borrows that of the preset "dev"."""

    def install_from(source, *options):
        with _turn(source.name, fcntl.LOCK_SH):
            _run("cmake", "--install", source, *options, env={**os.environ, "DESTDIR": str(destination)})

    install_from(directory)
    if processor := emulation.processor_of(directory):
        emulation.add_launchers(destination, processor, PROJECT / "build/sysroots" / processor)
    if not (destination / "usr/sbin/dnsmasq").exists():
        prepare()
        install_from(PROJECT / "build/dev", "--component", "dnsmasq")
