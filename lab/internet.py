"""The host beyond the WAN. It is also the WAN's router, and holds every address of the two public networks."""

import contextlib
import itertools

from .host import Host
from .waiting import wait_until

ADDRESS = "198.51.100.1"
PUBLIC_NETWORKS = (f"{ADDRESS}/24", "203.0.113.1/24")
WAN = "192.168.77"
RESOLVER = "203.0.113.53"

DNS_OPTIONS = f"""
    --keep-in-foreground --conf-file=/dev/null --user=root --group= --pid-file= --log-facility=/lab/dns --log-queries
    --no-resolv --no-hosts --hostsdir=/lab/names --local=/#/ --local-ttl=5
    --dhcp-range={WAN}.100,{WAN}.200,255.255.255.0 --dhcp-option=option:dns-server,{RESOLVER} --dhcp-authoritative
    --dhcp-hostsdir=/lab/reservations --dhcp-leasefile=/run/leases --no-ping
""".split()


class Internet(Host):
    def __init__(self, site):
        super().__init__(site, "internet")
        self._iperf_ports = itertools.count(5202)
        site.enclosure.add_segment("wan")
        self._start_init()
        self._plug("eth0", "02:00:5e:00:00:01", "wan")
        commands = ["link set eth0 up", f"address add {WAN}.1/24 dev eth0"]
        commands += [f"address add {network} dev lo" for network in PUBLIC_NETWORKS]
        commands += [f"address add {RESOLVER}/32 dev lo"]  # dnsmasq answers over TCP only at an address of its own.
        self.run("ip", "-batch", "-", input="\n".join(commands) + "\n")
        self.write("/etc/resolv.conf", f"nameserver {RESOLVER}\n")
        for directory in ("names", "reservations"):
            (self.directory / directory).mkdir()
        (self.directory / "names/www.example").write_text(f"{ADDRESS} www.example\n")
        self.spawn("iperf3", "--server")
        self.wait_for_listener(self.spawn("dnsmasq", *DNS_OPTIONS), 53, "udp")

    def add_name(self, name, *addresses):
        """Makes the DNS server answer for a name."""
        (self.directory / "names" / name).write_text("".join(f"{address} {name}\n" for address in addresses))
        wait_until(lambda: set(self.resolve(name)) >= set(addresses), f"the name {name}")

    def reserve(self, mac, host_number):
        (self.directory / "reservations" / str(host_number)).write_text(f"{mac},{WAN}.{host_number}\n")

    @contextlib.contextmanager
    def unreachable(self, address, refuse=False):
        """Meanwhile one address answers nothing, or with `refuse` refuses every connection."""
        rule = ["INPUT", "-d", address, "-j", "REJECT" if refuse else "DROP"]
        self.run("iptables", "-I", *rule)
        try:
            yield
        finally:
            self.run("iptables", "-D", *rule)

    @contextlib.contextmanager
    def iperf_server(self):
        """A server of its own for one measurement, since iperf3 serves one client at a time. Gives its port."""
        port = next(self._iperf_ports)
        with self.spawn("iperf3", "--server", "--port", port) as server:
            self.wait_for_listener(server, port, "tcp")
            yield port
