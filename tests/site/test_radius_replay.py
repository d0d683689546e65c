"""A recorded Disconnect-Request ends no later session for as long as its Event-Timestamp would let it pass."""

import socket
import time

from disconnects import EVENT_TIMESTAMP, FRAMED_IP_ADDRESS, DynamicAuthorisation, described
from kernel_state import rules_by_address
from lab import wait_until

AHEAD = 290  # seconds that the server's clock is ahead of ours: inside the window of 300
REPLAYED_AFTER = 308  # past the window, counted from our clock, but not from the stamp


def test_a_disconnect_stamped_ahead_and_sent_again_later_ends_no_later_session(site, ap, guest):
    site.radius.add_user("jo", "secret")
    guest.log_in("jo", "secret")
    orders = DynamicAuthorisation(site, ap)
    recorded = orders.request(
        {FRAMED_IP_ADDRESS: socket.inet_aton(guest.address), EVENT_TIMESTAMP: int(time.time()) + AHEAD}
    )
    sent = time.monotonic()
    first_answer = orders.exchange(recorded)
    assert described(first_answer) == "ACK"
    site.radius.wait_for_accounting("Stop", "jo")
    wait_until(lambda: rules_by_address(ap) == {}, "the rules to go")

    guest.log_in("jo", "secret")
    time.sleep(max(0, sent + REPLAYED_AFTER - time.monotonic()))
    assert orders.exchange(recorded) == first_answer
    assert guest.reaches() and len(site.radius.accounting("Stop", "jo")) == 1
    guest.log_out()
