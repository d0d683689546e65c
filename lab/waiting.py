"""Waiting for conditions, since nothing in a site takes a fixed time."""

import time

from . import uml

INTERVAL = 0.1
# Starting a program under User Mode Linux takes many times as long, so every time limit is stretched there.
PATIENCE = 5 if uml.inside() else 1


def wait_until(condition, what="the condition", timeout=60):
    """Gives the first true value of `condition()`."""
    deadline = time.monotonic() + timeout * PATIENCE
    while not (value := condition()):
        if time.monotonic() > deadline:
            raise TimeoutError(f"waited {timeout * PATIENCE} s for {what}")
        time.sleep(INTERVAL)
    return value


def holds_for(condition, seconds):
    """Whether `condition()` stays true for that long: the way to show that something does not happen."""
    deadline = time.monotonic() + seconds
    while condition():
        if time.monotonic() > deadline:
            return True
        time.sleep(INTERVAL)
    return False
