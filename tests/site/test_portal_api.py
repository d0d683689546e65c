"""The JSON routes that the login portal's pages call, and the cloud behind two of them."""

import json
import re

import pytest

from kernel_state import download_limits
from lab import settings
from lab.web_server import Reply

KEY = {"SECRET-KEY": settings()["PORTAL_API_KEY"]}
FAILURE = '{"Success":false}'
ROUTES = {"get_config", "speed_limit", "get_ad", "get_logged", "is_https", "new_user"}


def hotspot(site, **keys):
    site.ap.configure(api_key="cloud&key", api_net_plan=7, **keys)
    site.radius.add_user("ann", "secret", {"Mikrotik-Rate-Limit": "2M/4M"})
    return site.boot_daemon()


@pytest.fixture(scope="module")
def site(make_site):
    return hotspot(make_site(guests=2))


@pytest.fixture(autouse=True)
def as_new(site):
    yield
    site.cloud.replies, site.cloud.delay, site.cloud.certificate = {}, 0, "trusted"
    site.cloud.requests.clear()
    for guest in site.guests:
        guest.log_out()


def call(guest, route, headers=KEY, **options):
    return guest.http(f"http://10.200.0.1/api_{route}", headers=headers, **options)


def framed(text, end="\r\n"):
    head = f"HTTP/1.0 200 OK \r\nContent-Type: application/json\r\nContent-Length: {len(text)}\r\n\r\n"
    return (head + text + end).encode()


def unframed(text):
    return f"HTTP/1.0 200 OK \r\nContent-Type: application/json \r\n\r\n{text}".encode()


def dashed(mac):
    return mac.upper().replace(":", "-")


def expected_replies(guest, logged_in):
    values = settings()
    adverts = [{"AdvertUrl": url} for url in values["PORTAL_ADVERT_URLS"].split(";")]
    configuration = {
        "Id": "1",
        "AccountId": values["PORTAL_ACCOUNT_ID"],
        "ButtonConnect": True,
        "AdvertOnLogin": False,
        "ShowAdvert": True,
        "PageUrl": values["PORTAL_PAGE_URL"],
        "AdvertPeriodMinutes": 1,
        "AdvertSeconds": 20,
        "TypeAdvert": 2,
        "AdvertUrlItems": adverts,
        "LocationId": "",
    }
    state = (
        f'{{\n  "Success": true,\n  "Response": {{\n        "IsLogged": {json.dumps(logged_in)},\n'
        f'        "Ip": "{guest.address}",\n        "Mac": "{dashed(guest.mac)}"\n  }}\n}}\n'
    )
    cloud = guest.site.cloud.RESPONSES
    return {
        "get_config": framed(json.dumps({"Success": True, "Response": configuration}, indent=2) + "\n"),
        "speed_limit": framed('{"Success":true}' if logged_in else FAILURE, end=""),
        "get_ad": framed(json.dumps({"Success": True, "Response": cloud["/v1/ad"]})),
        "get_logged": framed(state),
        "is_https": framed(f'{{"https":1,"mac":"{guest.mac}"}}', end=""),
        "new_user": framed(json.dumps({"Success": True, "Response": cloud["/v1/user/new"]})),
    }


def check_routes(guest, served, logged_in=False):
    expected = expected_replies(guest, logged_in)
    assert {route: call(guest, route).raw for route in served} == {route: expected[route] for route in served}


def test_a_newcomer_has_every_route(guest):
    check_routes(guest, ROUTES)


def test_a_logged_in_guest_gets_the_status_page_for_two(guest):
    guest.log_in("ann", "secret")
    check_routes(guest, ROUTES - {"is_https", "new_user"}, logged_in=True)
    for route in ("is_https", "new_user"):
        assert "<title>Hotspot</title>" in call(guest, route).text


def test_with_the_hotspot_off_there_is_nothing_but_five_routes(new_site):
    guest = hotspot(new_site(), autostart=0).guest
    check_routes(guest, ROUTES - {"get_config"})
    for path in ("/api_get_config", "/linkloginonly", "/", "/missing.png"):
        assert guest.http(f"http://10.200.0.1{path}").status == 404


def test_only_the_exact_key_opens_a_guarded_route(site, guest):
    key = KEY["SECRET-KEY"]
    for headers in ({}, {"SECRET-KEY": key.upper()}, {"SECRET-KEY": key + " "}, {**KEY, "secret-key": key[:-1]}):
        for route in ("speed_limit", "get_ad", "new_user"):
            assert call(guest, route, headers).raw == unframed("Not authorized")
        assert call(guest, "is_https", headers).raw == unframed('{"success": false}')
    assert not site.cloud.requests

    assert call(guest, "is_https", {"secret-key": key}).json()["https"] == 1
    assert call(guest, "get_config", {}).json()["Success"] and call(guest, "get_logged", {}).json()["Success"]


def test_a_guest_changes_its_own_speed_alone(site, ap):
    first, second = site.guests
    for guest in site.guests:
        guest.log_in("ann", "secret")
    speeds = {first.address: "4Mbit", second.address: "4Mbit"}
    assert download_limits(ap) == speeds

    # The portal's key is in every guest's browser, so it is no word for another guest's session.
    for limit in (1, 2):
        assert call(second, "speed_limit", form={"ip": first.address, "limit_speed": limit}).text == FAILURE
        assert download_limits(ap) == speeds
    assert first.measure("download") > 3000

    for ip in (first.address, ""):
        assert call(first, "speed_limit", query={"ip": ip, "limit_speed": 1}).json()["Success"]
        assert download_limits(ap) == {**speeds, first.address: "512Kbit"}
        assert call(first, "speed_limit", form={"ip": ip, "limit_speed": 2}).json()["Success"]
        assert download_limits(ap) == speeds
    for ip in ("10.200.9.9", "no address"):
        assert call(first, "speed_limit", query={"ip": ip, "limit_speed": 1}).text == FAILURE
    assert download_limits(ap) == speeds


def test_the_inputs_reach_the_cloud_over_tls(site, ap, guest):
    call(guest, "get_ad", query={"age": 30, "gender": "far too long"})
    advert = site.cloud.requests[-1]
    assert advert.target == (
        f"/v1/ad?hotspotMAC={dashed(ap.mac)}&userMAC={dashed(guest.mac)}&age=30&gender=0&showConnect=1"
        "&api_key=cloud%26key"
    )
    assert (advert.port, advert.headers["ApiKey"], advert.headers["Accept"]) == (443, "cloud&key", "application/json")

    names = "username password mac firstName lastName email mobile contactPermission gender birthday".split()
    person = {name: f"{index}&=" for index, name in enumerate(names)}
    person.update({f"customField{number}": f'{number} "\r\nEvil: 1' for number in (1, 2, 3)})
    call(guest, "new_user", form=person)
    assert site.cloud.requests[-1].query == {"userType": "1", "internetPlanId": "7", "api_key": "cloud&key", **person}

    call(guest, "new_user", query={"username": "ann"})
    made_up = {site.cloud.requests[-1].query[name] for name in ("username", "password")}
    assert len(made_up) == 2 and all(re.fullmatch(r"[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}", t) for t in made_up)


@pytest.mark.parametrize(
    "reply, answer",
    [
        (Reply(b"Broken, sorry\nmore", status=500), "Broken, sorry"),
        (Reply(b"x" * 5_000_000), "x" * 1535),
        (Reply(b""), FAILURE),
        (Reply(b'{"Success":true}', cut_after=5), FAILURE),
    ],
    ids=["error page", "endless", "empty", "cut short"],
)
def test_the_answer_is_the_clouds_first_line(site, guest, reply, answer):
    site.cloud.replies["/v1/ad"] = reply
    assert call(guest, "get_ad").raw == framed(answer)


@pytest.mark.parametrize("refuse", [True, False])
def test_a_cloud_that_is_down_gives_the_failure_answer(site, guest, refuse):
    with site.internet.unreachable(site.cloud.address, refuse):
        assert call(guest, "new_user").raw == framed(FAILURE)


def test_a_slow_cloud_gives_the_failure_answer(site, guest):
    site.cloud.delay = 25
    assert call(guest, "get_ad", timeout=60).raw == framed(FAILURE)
    assert site.cloud.requests


def test_a_cloud_with_a_bad_certificate_is_told_nothing(site, guest):
    site.cloud.certificate = "untrusted"
    assert call(guest, "new_user").raw == framed(FAILURE)
    assert not site.cloud.requests


def test_a_client_without_a_neighbour_entry_gets_the_failure_answers(ap):
    assert call(ap, "get_ad").raw == call(ap, "get_logged").raw == framed(FAILURE)
    assert call(ap, "is_https").raw == unframed('{"success": false}')
    assert ap.http("http://10.200.0.1/").raw == b""
