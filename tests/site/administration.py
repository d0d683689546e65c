"""What the tests of the administration API share."""

import contextlib

TOOLS_THAT_CHANGE = ("wifi", "ifup", "passwd", "sysupgrade", "/etc/init.d/dnsmasq")


def stored_state(ap):
    """Every file that the administrator can change, and the settings that wait for a commit."""
    return ap.output("find /etc /www /tmp/firmware.img -type f -exec md5sum {} + | sort; uci changes").splitlines()


def tools_run(ap, since):
    return [" ".join(words) for words in ap.calls(since=since) if words[0] in TOOLS_THAT_CHANGE]


@contextlib.contextmanager
def nothing_changes(ap):
    state, mark = stored_state(ap), len(ap.calls())
    yield
    assert stored_state(ap) == state
    assert tools_run(ap, mark) == []


@contextlib.contextmanager
def replaced(ap, tool, script):
    """Puts a shell script in the place of a tool, which it can still run as "$0.real"."""
    ap.run("mv", tool, f"{tool}.real")
    ap.write(tool, f"#!/bin/sh\n{script}\n", mode=0o755)
    try:
        yield
    finally:
        ap.run("mv", f"{tool}.real", tool)


@contextlib.contextmanager
def irreplaceable(ap, path):
    """Not even root can rename a file over a mount point."""
    ap.run("mount", "--bind", path, path)
    try:
        yield
    finally:
        ap.run("umount", path)
