"""Waiting for conditions, since nothing in a site takes a fixed time."""

import time

from . import uml

# Starting a program under User Mode Linux takes many times as long, so every time limit is stretched there.
PATIENCE = 5 if uml.inside() else 1


def _pause(started):
    """Asks often at first and then more seldom: many sites wait at once, and a question may start programs."""
    time.sleep(min(0.05 + (time.monotonic() - started) / 10, 0.5))


def wait_until(condition, what="the condition", timeout=60):
    """Gives the first true value of `condition()`."""
    started = time.monotonic()
    while not (value := condition()):
        if time.monotonic() - started > timeout * PATIENCE:
            raise TimeoutError(f"waited {timeout * PATIENCE} s for {what}")
        _pause(started)
    return value


def holds_for(condition, seconds):
    """Whether `condition()` stays true for that long: the way to show that something does not happen."""
    started = time.monotonic()
    while condition():
        if time.monotonic() - started > seconds:
            return True
        _pause(started)
    return False
