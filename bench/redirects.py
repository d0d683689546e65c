"""The portal's redirects against nginx sending the same bytes: on the same core of one access point, for one guest."""

import os
import re

from .hotspots import bystanders, daemon_pid, hotspot
from .result import Result, medians

NEIGHBOURS = 250
PORTAL_SITE, NGINX_SITE = "198.51.100.1", "198.51.100.2"
NGINX_PORT = 8090
# Its stream module answers with the very bytes that the daemon sends, once the request has come: the preread phase
# waits for its first bytes, and finds no TLS in them. The "geo" map is its only way of writing a "$".
NGINX_CONFIGURATION = """
load_module /usr/lib/nginx/modules/ngx_stream_module.so;
daemon off;
master_process off;
user root;
pid /tmp/nginx.pid;
events {}
stream {
    geo $dollar { default "$"; }
    server { listen %d; ssl_preread on; return "%s"; }
}
"""
NGINX_ESCAPES = {"\\": "\\\\", '"': '\\"', "\r": "\\r", "\n": "\\n", "$": "${dollar}"}


def nginx_text(reply):
    """The reply in nginx's quotes."""
    return "".join(NGINX_ESCAPES.get(character, character) for character in reply.decode())


def start_nginx(ap, core, reply):
    ap.write("/tmp/nginx.conf", NGINX_CONFIGURATION % (NGINX_PORT, nginx_text(reply)))
    nginx = ap.spawn("taskset", "-c", core, "nginx", "-e", "stderr", "-c", "/tmp/nginx.conf")
    ap.wait_for_listener(nginx, NGINX_PORT, "tcp")
    ap.run(f"iptables -w -t nat -I PREROUTING -d {NGINX_SITE} -p tcp --dport 80 -j REDIRECT --to-port {NGINX_PORT}")
    ap.run(f"iptables -w -I INPUT -p tcp --dport {NGINX_PORT} -j ACCEPT")


def add_neighbours(ap):
    commands = [f"neighbour replace {address} lladdr {mac} dev br-lan\n" for address, mac in bystanders(NEIGHBOURS - 1)]
    ap.run("ip", "-batch", "-", input="".join(commands))


def redirects_a_second(guest, address, cores):
    url = f"http://{address}/"
    assert guest.http(url).status == 302
    # Fewer connections than the daemon allows one guest, and enough threads that the client is not the limit.
    load = ["wrk", "--threads", 3, "--connections", 48, "--duration", 1, "--header", "Connection: close", url]
    report = guest.output("taskset", "-c", ",".join(map(str, cores)), *load)
    assert "Non-2xx" not in report, report
    return float(re.search(r"Requests/sec: *(\S+)", report)[1])


def measure():
    *others, core = sorted(os.sched_getaffinity(0))
    with hotspot(0) as site:
        for host in (site.ap, site.guest):
            host.run("echo 0 >/proc/sys/net/ipv4/tcp_max_tw_buckets")  # or the guest runs out of ports
        add_neighbours(site.ap)
        ours = site.guest.http(f"http://{PORTAL_SITE}/").raw
        start_nginx(site.ap, core, ours)
        assert site.guest.http(f"http://{NGINX_SITE}/").raw == ours, "nginx does not send the daemon's reply"
        site.ap.run("taskset", "--all-tasks", "-c", "-p", core, daemon_pid(site.ap))
        rates = medians(
            11,
            lambda: redirects_a_second(site.guest, PORTAL_SITE, others or [core]),
            lambda: redirects_a_second(site.guest, NGINX_SITE, others or [core]),
        )
    what = f"redirects of {len(ours)} bytes, one core, {NEIGHBOURS} neighbours"
    return {"redirect_ratio": Result(what, "/s", rates[0], rates[1], "nginx with the same bytes")}
