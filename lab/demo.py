"""Boots a site, walks a guest through the hotspot, and then stays up for your own browser."""

import argparse
import contextlib
import html
import os
import re
import shlex
import sys

from . import build, uml
from .access_point import ADMIN_PASSWORD
from .administrator import Administrator
from .browser_proxy import browser_proxy
from .command_line import PASSWORD, USER, Registration, keep_running
from .site import Site
from .waiting import wait_until

DOWNLOAD_KBIT, UPLOAD_KBIT = 4096, 1024
LIMITS = {"Mikrotik-Rate-Limit": f"{UPLOAD_KBIT}k/{DOWNLOAD_KBIT}k", "Session-Timeout": 3600}
WISPR_LIMITS = {"WISPr-Bandwidth-Max-Up": 1024 * 1024, "WISPr-Bandwidth-Max-Down": 2048 * 1024}

INVITATION = """
The site stays up until you press Ctrl-C. To see it in your own browser as guest1 does:

    chromium --proxy-server=socks5://127.0.0.1:{port} --user-data-dir="$(mktemp -d)" \\
        --ignore-certificate-errors http://www.example/

(In Firefox: SOCKS v5 host 127.0.0.1, port {port}, with "Proxy DNS". The lab's certificates are self-made.)

    http://www.example/        leads to the portal; log in as {user} / {password}
    http://10.200.0.1/         the session's status page
    http://1.0.0.0/logout      logs out
    http://10.200.1.1/         the administration page; log in as admin / {admin_password}

From a shell: {shell}
"""


class WalkFailed(Exception):
    pass


def step(title):
    print(f"\n{title}", flush=True)


def show(observation, as_it_should_be):
    print(f"  {'ok    ' if as_it_should_be else 'FAILED'}  {observation}", flush=True)
    if not as_it_should_be:
        raise WalkFailed


def meet_the_portal(guest):
    """Gives the address to which the portal's form posts."""
    step("A guest joins and is held at the portal")
    show(f"DHCP gave {guest.mac} the address {guest.address}", guest.address.startswith("10.200."))
    show("the internet is closed", not guest.reaches())
    for url in ("https://www.example/", "http://www.example/"):
        location = guest.http(url).headers.get("location", "")
        show(f"{url} leads to {location.split('?')[0]}", location.startswith(build.settings()["PORTAL_URL"]))
    form = re.search(r'action="([^"]+)"', guest.http(location).text)
    show("the portal is in the walled garden and shows its form", form)
    return html.unescape(form[1])


def pass_a_whitelisted_device(printer):
    step("A whitelisted device needs no login")
    printer.http("http://www.example/")
    show(f"{printer.mac} reaches the internet", printer.reaches())


def log_in(site, guest, form_action):
    step("The guest logs in through RADIUS")
    refusal = guest.http(form_action, form={"username": USER, "password": "wrong"})
    show(f"a wrong password is refused: {refusal.location_query['error']}", not guest.reaches())
    welcome = guest.http(form_action, form={"username": USER, "password": PASSWORD})
    show(f"{form_action} accepts the right one", welcome.status == 200)
    start = site.radius.wait_for_accounting("Start", USER)
    show(f"FreeRADIUS records the start of session {start['Acct-Session-Id']}", start["User-Name"] == USER)
    show("the internet is open", wait_until(guest.reaches, "the way to open"))
    show("the status page names the user", USER in guest.http("http://10.200.0.1/").text)


def feel_the_limits(guest):
    step("The speeds that RADIUS granted hold")
    granted = {"download": DOWNLOAD_KBIT, **({"upload": UPLOAD_KBIT} if uml.kernel_has_policer() else {})}
    for direction, limit in granted.items():
        rate = guest.measure(direction)
        show(f"{direction}: {rate:.0f} kbit/s of {limit}", abs(rate - limit) <= 0.15 * limit)
    if "upload" not in granted:
        print("  This kernel has no upload policer. The tests measure uploads under User Mode Linux.")


def see_the_end(site, guest, number, cause):
    stop = site.radius.wait_for_accounting("Stop", USER, count=number)
    summary = f"{stop['Acct-Terminate-Cause']}, {stop['Acct-Output-Octets']} bytes down"
    show(f"FreeRADIUS records the stop: {summary}", stop["Acct-Terminate-Cause"] == cause)
    show("the internet is closed again", wait_until(lambda: not guest.reaches(), "the way to close"))


def log_out(site, guest):
    step("The guest logs out")
    guest.log_out()
    see_the_end(site, guest, 1, "User-Request")


def be_disconnected(site, guest):
    step("The guest logs in again, and the RADIUS server disconnects it")
    guest.log_in(USER, PASSWORD)
    answer = site.radius.radclient(site.ap, "disconnect", {"User-Name": USER, "Framed-IP-Address": guest.address})
    kind = answer["Packet-Type"] if answer else "no answer"
    show(f"radclient gets {kind}", kind == "Disconnect-ACK")
    see_the_end(site, guest, 2, "Admin-Reset")


def stop_the_hotspot(site, guest, administrator):
    step("The guest logs in with WISPr limits, and the administrator stops the hotspot")
    site.radius.add_user(USER, PASSWORD, WISPR_LIMITS)
    guest.log_in(USER, PASSWORD)
    show("the status page shows the new speed", "2048kbit" in guest.http("http://10.200.0.1/").text)
    show("the administrator logs in", administrator.log_in())
    show("the hotspot stops", administrator.call("/stop_hs") == "ok")
    stop = site.radius.wait_for_accounting("Stop", USER, count=3)
    show(f"FreeRADIUS records the stop: {stop['Acct-Terminate-Cause']}", stop["Acct-Terminate-Cause"] == "Admin-Reset")
    show("the captive chains are gone", not any("_HS" in rule for rule in site.ap.rules() + site.ap.rules("nat")))
    show("started again, it holds the guest", administrator.call("/start_hs") == "ok" and not guest.reaches())


def walk(site):
    guest, printer = site.guests
    site.radius.add_user(USER, PASSWORD, LIMITS)
    site.ap.write("/etc/devwhitelist.txt", f"{printer.mac}\n")
    step("The access point boots, with the device's own pauses: about a minute")
    site.boot()
    show(f"ap1 serves, with {site.ap.wan_address} on its WAN", site.ap.serving)
    form_action = meet_the_portal(guest)
    pass_a_whitelisted_device(printer)
    log_in(site, guest, form_action)
    feel_the_limits(guest)
    log_out(site, guest)
    be_disconnected(site, guest)
    stop_the_hotspot(site, guest, Administrator(printer))


def stay_up(site, name):
    registration = Registration(name)
    if registration.take():
        registration.claim()
        registration.link.symlink_to(site.directory)
        shell = f"lab/lab --site {shlex.quote(name)} exec ap1 logread"
    else:
        shell = f'not this one, since another site that is up has the name "{name}"; --site gives another'
    with browser_proxy(site.guest) as port:
        print(
            INVITATION.format(port=port, user=USER, password=PASSWORD, admin_password=ADMIN_PASSWORD, shell=shell),
            flush=True,
        )
        with contextlib.suppress(KeyboardInterrupt):
            keep_running(site)


def main():
    parser = argparse.ArgumentParser(prog="scripts/demo", description=__doc__)
    parser.add_argument("--once", action="store_true", help="stop after the walk, with status 0 only if it worked")
    parser.add_argument("--site", default=os.environ.get("KELVARO_SITE", "demo"), help="or set KELVARO_SITE")
    arguments = parser.parse_args()
    print(f'The site is "{arguments.site}". Building…', flush=True)
    with Site(guests=2) as site:
        try:
            walk(site)
        except (WalkFailed, OSError) as failure:
            print(f"\nThe walk failed. {failure}\nThe access point's last words:", *site.ap.syslog()[-20:], sep="\n")
            return 1
        if not arguments.once:
            stay_up(site, arguments.site)
    return 0


if __name__ == "__main__":
    sys.exit(main())
