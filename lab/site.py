"""A site: access points on one WAN, their guests, and the internet with the maker's services."""

import contextlib
import shutil
import tempfile
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path
from urllib.parse import urlsplit

from . import build, services
from .access_point import AccessPoint
from .controller import Controller
from .guest import Guest
from .internet import ADDRESS, Internet
from .namespaces import Enclosure
from .radius_server import RadiusServer
from .web_server import WebServer


class Site:
    """Made with its access points powered on and their first-boot scripts run, but no service started.

    That is the moment to change their files and settings. One of the boot methods follows.
    """

    def __init__(self, aps=1, guests=1, memory=128, preset="dev"):
        self.aps, self.guests = [], []
        self.build = build.prepare(preset)
        self.directory = Path(tempfile.mkdtemp(prefix="kelvaro-site-"))
        self.firmware = self.directory / "firmware"
        with contextlib.ExitStack() as self._cleanup:
            self._cleanup.callback(shutil.rmtree, self.directory)
            build.install(self.build, self.firmware)
            self.enclosure = Enclosure(self.directory)
            self._cleanup.callback(self.enclosure.close)
            self.internet = self._keep(Internet(self))
            self._start_services()
            for _ in range(aps):
                self.add_ap(memory)
            for _ in range(guests):
                self.add_guest()
            self._cleanup = self._cleanup.pop_all()

    @property
    def ap(self):
        return self.aps[0]

    @property
    def guest(self):
        return self.guests[0]

    def add_ap(self, memory=128):
        self.aps.append(self._keep(AccessPoint(self, len(self.aps) + 1, memory)))
        self.aps[-1].power_on()
        return self.aps[-1]

    def add_guest(self, ap=None):
        """Adds a guest, who joins `ap` if one is given."""
        self.guests.append(self._keep(Guest(self, len(self.guests) + 1)))
        if ap:
            self.guests[-1].join(ap)
        return self.guests[-1]

    def boot(self):
        """Boots as devices do, watchdog and pauses included."""
        return self._boot(AccessPoint.boot)

    def boot_base(self):
        """Boots the base system alone."""
        return self._boot(AccessPoint.boot_base)

    def boot_daemon(self, **options):
        """Boots the base system and starts the daemon, by default in reload mode: the quick way to a hotspot."""
        return self._boot(lambda ap: (ap.boot_base(), ap.start_daemon(**options)))

    def close(self):
        self._cleanup.close()

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()

    def _boot(self, boot_one):
        with ThreadPoolExecutor() as pool:
            list(pool.map(boot_one, self.aps))
            list(pool.map(lambda guest: guest.join(self.ap), self.guests))
        return self

    def _keep(self, host):
        self._cleanup.callback(host.power_off)
        return host

    def _start_services(self):
        settings = build.settings()
        self.radius = RadiusServer(self.internet)
        self.web = services.Web(ADDRESS)
        self.portal = services.Portal("203.0.113.20")
        self.cloud = services.Cloud("203.0.113.21")
        self.time_page = services.TimePage("203.0.113.22")
        self.address_lookup = services.AddressLookup("203.0.113.23")
        self.updates = services.UpdateArea("203.0.113.24")
        named = {
            urlsplit(settings["PORTAL_URL"]).hostname: self.portal,
            urlsplit(settings["CLOUD_API_URL"]).hostname: self.cloud,
            settings["CONTROLLER_HOST"]: self.time_page,
            urlsplit(settings["PUBLIC_ADDRESS_URL"]).hostname: self.address_lookup,
            settings["UPDATE_HOST"]: self.updates,
        }
        for name, service in named.items():
            self.internet.add_name(name, service.address)
        self._cleanup.callback(WebServer(self.internet, self.web, named.values()).close)
        self.controller = Controller(self.internet, self.time_page.address)
        self._cleanup.callback(self.controller.close)
