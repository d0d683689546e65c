"""Runs the command lines on its standard input as a C program would, and prints how many milliseconds they took."""

import os
import sys
import time


def run(words, environment):
    read_end, write_end = os.pipe()
    child = os.posix_spawnp(words[0], words, environment, file_actions=[(os.POSIX_SPAWN_DUP2, write_end, 1)])
    os.close(write_end)
    while os.read(read_end, 1 << 16):
        pass
    os.close(read_end)
    # A kernel without the policer refuses it to the daemon too.
    if os.waitpid(child, 0)[1] != 0 and b"police" not in words:
        sys.exit(f"{words} failed")


def main():
    commands = [line.split() for line in sys.stdin.buffer]
    environment = dict(os.environb)
    start = time.perf_counter()
    for words in commands:
        run(words, environment)
    print((time.perf_counter() - start) * 1000)


if __name__ == "__main__":
    main()
