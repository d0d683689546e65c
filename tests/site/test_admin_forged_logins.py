"""A page of another site posts wrong passwords into a window of the administration side."""

import time

import pytest
from admin_page import log_in_with_the_form

from lab import wait_until
from lab.access_point import ADMIN_PASSWORD
from lab.administrator import URL, Administrator
from lab.browser import chromium
from lab.web_server import Reply

GUESSES = 8

# The window that the page opens is a top-level one, which gets the cookies that a browser gives a navigation.
STRANGER = f"""<!DOCTYPE html>
<title>Cats</title>
<form method="post" action="{URL}/login_admin" target="admin">
  <input name="username" value="admin"><input name="password">
</form>
<script>
  window.open("{URL}/login.htm", "admin");
  const form = document.forms[0];
  let guess = 0;
  function post() {{
    form.elements.password.value = "guess " + guess;
    form.submit();
    document.title = "posted " + ++guess;
    if (guess < {GUESSES}) setTimeout(post, 300);
  }}
  setTimeout(post, 1000);
</script>
"""


@pytest.fixture(scope="module")
def site(make_site):
    return make_site().boot_daemon(reload=False)


def test_a_strangers_posts_cost_the_administrators_browser_nothing(site, guest):
    # The administrator's computer is a guest too, logged in to reach the other site.
    site.radius.add_user("ann", "secret")
    guest.log_in("ann", "secret")
    site.web.replies["/cats.html"] = Reply(STRANGER.encode(), content_type="text/html")
    with chromium(guest) as driver:
        # The login page gives the browser the cookie that marks a login, as it does whenever it is shown.
        driver.get(f"{URL}/admin.htm")
        wait_until(lambda: driver.current_url == f"{URL}/login.htm", "the login page")
        driver.get("http://www.example/cats.html")
        wait_until(lambda: driver.title == f"posted {GUESSES}", "the stranger's posts", timeout=30)
        time.sleep(1)
        assert len(driver.window_handles) == 2

        started = time.monotonic()
        assert Administrator(guest).log_in()
        driver.switch_to.window(driver.window_handles[0])
        log_in_with_the_form(driver)
        assert time.monotonic() - started < 5


# A script names no page; a browser names ours, and says so in one or both headers.
@pytest.mark.parametrize(
    "headers, accepted",
    [
        ({}, True),
        ({"Origin": URL}, True),
        ({"Origin": URL, "Sec-Fetch-Site": "same-origin"}, True),
        ({"Sec-Fetch-Site": "same-origin"}, True),
        ({"Sec-Fetch-Site": "none"}, True),
        ({"Origin": "http://www.example"}, False),
        ({"Origin": "http://10.200.1.1.example"}, False),
        ({"Origin": "null"}, False),
        ({"Origin": URL.replace("http://", "ftp://", 1)}, False),
        ({"Origin": URL.replace("http://", "://", 1)}, False),
        ({"Sec-Fetch-Site": "cross-site"}, False),
        ({"Origin": URL, "Sec-Fetch-Site": "cross-site"}, False),
    ],
)
def test_only_a_post_from_another_site_is_refused_and_it_is_not_counted(site, guest, headers, accepted):
    def log_in_with(password):
        response = Administrator(guest).request(
            "/login_admin", "for_login=yes", headers, form={"username": "admin", "password": password}
        )
        return b"sessauth=" in response.head

    if not accepted:
        for guess in range(GUESSES):
            assert not log_in_with(f"guess {guess}")
    assert log_in_with(ADMIN_PASSWORD) == accepted
    assert Administrator(guest).log_in()
