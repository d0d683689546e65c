"""The record of stand-in calls: words separated by US, calls ended by RS, each call in one write."""

import os
import sys


def record():
    words = [os.path.basename(sys.argv[0]), *sys.argv[1:]]
    try:
        with open("/lab/calls", "ab", buffering=0) as calls:
            calls.write(os.fsencode("\x1f".join(words) + "\x1e"))
    except OSError:
        pass  # A full disk must not change what the tool answers.
