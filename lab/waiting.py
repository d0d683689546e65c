"""Waiting for conditions, since nothing in a site takes a fixed time."""

import time

INTERVAL = 0.1


def wait_until(condition, what="the condition", timeout=60):
    """Gives the first true value of `condition()`."""
    deadline = time.monotonic() + timeout
    while not (value := condition()):
        if time.monotonic() > deadline:
            raise TimeoutError(f"waited {timeout} s for {what}")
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
