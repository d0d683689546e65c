"""Where the portal does without HTTPS: by a setting, or for want of memory."""

import pytest

from lab import settings


def is_captured(guest, url):
    try:
        return guest.http(url, timeout=5).status == 302
    except OSError:
        return False


@pytest.mark.parametrize(
    "memory, keys, captured_https, login_url",
    [
        (128, {"enabled_https_redir": 0}, ["10.200.0.1"], "http://{LOCAL_PORTAL_HOST}/linkloginonly"),
        (50, {"enabled_https_redir": 1, "ip_based_auth": 1}, [], "http://10.200.0.1/linkloginonly"),
    ],
    ids=["switched off", "small memory"],
)
def test_https_follows_the_memory_and_the_settings(new_site, memory, keys, captured_https, login_url):
    site = new_site(memory=memory)
    site.ap.configure(**keys)
    guest = site.boot_daemon().guest

    reply = guest.http("http://www.example/")
    assert reply.location_query["link-login-only"] == login_url.format(**settings())
    assert int(reply.headers["content-length"]) == len(reply.body)
    assert [host for host in ("10.200.0.1", "www.example") if is_captured(guest, f"https://{host}/")] == captured_https
    assert site.ap.listens(8082) == bool(captured_https)
