"""Someone on the LAN guesses the administrator's password."""

import pytest

from lab import wait_until
from lab.administrator import Administrator


@pytest.fixture(scope="module")
def site(make_site):
    return make_site(guests=2).boot_daemon(reload=False)


def test_guesses_from_one_address_are_slowed_and_the_administrator_still_gets_in(site):
    guesser, administrator = (Administrator(guest) for guest in site.guests)
    for guess in range(4):
        assert not guesser.log_in(f"guess {guess}")
    assert not guesser.log_in(), "the right password came before the wait had ended"
    assert administrator.log_in()
    wait_until(guesser.log_in, "the end of the wait", timeout=90)
