"""Forgeries sent as if from the RADIUS server, faster than anyone should log them, cost no login and no Stop."""

import signal
import time

from lab.host import PYTHON

RATE = 40_000  # datagrams a second
LONGEST = 60  # seconds
LOGINS = 13

# Wrongly signed Disconnect-Requests from the server's address, each with its own authenticator, until interrupted.
FLOOD = """
import os, socket, sys, time
source, destination, rate, seconds = sys.argv[1], sys.argv[2], int(sys.argv[3]), float(sys.argv[4])
sender = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
sender.bind((source, 0))
sender.setblocking(False)
address = socket.inet_aton(sys.argv[5])
batch, start, sent = rate // 100, time.monotonic(), 0
try:
    for tick in range(int(seconds * 100)):
        for _ in range(batch):
            packet = bytes([40, 1, 0, 26]) + os.urandom(16) + bytes([8, 6]) + address
            try:
                sent += sender.sendto(packet, (destination, 3799)) > 0
            except BlockingIOError:
                pass
        time.sleep(max(0, start + (tick + 1) / 100 - time.monotonic()))
except KeyboardInterrupt:
    pass
print(f"{sent} datagrams in {time.monotonic() - start:.1f} s", flush=True)
"""


def test_a_flood_of_forgeries_costs_no_login_and_no_stop_and_a_line_a_second(site, ap, guest):
    site.radius.add_user("gil", "secret")
    guest.log_in("gil", "secret")
    guest.log_out()
    site.radius.wait_for_accounting("Stop", "gil")
    starts, stops = len(site.radius.accounting("Start", "gil")), len(site.radius.accounting("Stop", "gil"))
    mark = len(ap.syslog())

    arguments = [site.radius.address, ap.wan_address, RATE, LONGEST, guest.address]
    flood = site.internet.spawn(PYTHON, "-c", FLOOD, *map(str, arguments))
    began = time.monotonic()
    answers = []
    with flood:
        for second in range(2, 2 + LOGINS):
            time.sleep(max(0, began + second - time.monotonic()))
            answers.append(guest.log_in("gil", "secret", wait=False).text)
            guest.log_out()
        # Every login and logout had the flood around it.
        assert flood.running
        flood.stop(signal.SIGINT)
    lasted = time.monotonic() - began
    time.sleep(5)  # for the last Stop and the last count of refusals, which are counted even when they do not come
    started = len(site.radius.accounting("Start", "gil")) - starts
    stopped = len(site.radius.accounting("Stop", "gil")) - stops
    lines = ap.logged("radius", mark)
    print(f"flood: {flood.output.strip()}; {answers.count('Radius Timeout')} of {len(answers)} logins timed out;")
    print(f"{started} Starts and {stopped} Stops; {len(lines)} log lines about RADIUS in {lasted:.0f} s")

    assert "Radius Timeout" not in answers
    assert (started, stopped) == (LOGINS, LOGINS)
    assert len(lines) <= lasted + 5
