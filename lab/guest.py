"""A guest's computer."""

import json

from .access_point import LAN_PORT
from .build import LAB
from .host import Host
from .internet import ADDRESS as INTERNET
from .services import GREETING
from .waiting import wait_until

DHCP_CLIENT = ["busybox", "udhcpc", "-n", "-q", "-t", "60", "-T", "1", "-i", "eth0"]


class Guest(Host):
    def __init__(self, site, number):
        super().__init__(site, f"guest{number}")
        self.mac = f"02:aa:bb:cc:{number // 256:02x}:{number % 256:02x}"
        self.address = None
        self._start_init()
        self._plug("eth0", self.mac)
        self.run("ip", "link", "set", "eth0", "up")

    def join(self, ap, port=LAN_PORT, renew=True):
        """Moves to an access point's LAN, or with the port "wlan0-1" to a staff network that is switched on."""
        self._patch("eth0", ap.segment(port))
        self.run("ip", "neighbour", "flush", "dev", "eth0")
        if renew:
            self.renew()

    def leave(self):
        self._patch("eth0", None)

    def renew(self, address=None):
        """Gets a lease by DHCP, asking for a certain address if one is given."""
        script = ["-s", LAB / "base/usr/lib/lab/dhcp-event"]
        self.run("env", "RESOLVERS=/etc/resolv.conf", *DHCP_CLIENT, *script, *(["-r", address] if address else []))
        self.address = self.address_of("eth0")

    def take_address(self, address):
        """Moves to an address of the LAN by hand: DHCP would only give the present lease again."""
        self.run(f"ip -4 address flush dev eth0 && ip address add {address}/18 dev eth0")
        self.run("ip route replace default via 10.200.0.1")
        self.address = address

    def reaches(self, name=INTERNET, timeout=5):
        """Whether a web request gets through to the internet's web server, rather than to the portal or nowhere."""
        try:
            return self.http(f"http://{name}/", timeout=timeout).body == GREETING
        except OSError:
            return False

    def log_in(self, username, password, wait=True, **fields):
        """Posts what the login portal's form posts. With `wait`, returns once traffic passes."""
        response = self.http(
            "http://10.200.0.1/linkloginonly", form={"username": username, "password": password, **fields}
        )
        if wait:
            assert response.status == 200, f"{username} was not let in: {response}"
            wait_until(self.reaches, f"{self.name} to reach the internet")
        return response

    def log_out(self):
        return self.http("http://1.0.0.0/logout")

    def measure(self, direction, seconds=5):
        """The rate of a TCP "download" or "upload" in kbit/s, as its receiver saw it after the first two seconds.

        An upload uses several connections. With no delay on the path, a lone one that a policer has hit sits out a
        retransmission time-out in which the policer's bucket overflows, and comes out a sixth too slow.
        """
        mode = {"download": ["--reverse"], "upload": ["--parallel", 4]}[direction]
        with self.site.internet.iperf_server() as port:
            options = ["--json", "--port", port, "--time", seconds, "--omit", 2, "--length", "4K", *mode]
            report = json.loads(self.output("iperf3", "--client", INTERNET, *options))
        return report["end"]["sum_received"]["bits_per_second"] / 1000
