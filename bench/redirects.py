"""The portal's redirects against nginx's: on the same core of the same access point, for the same guest."""

import os
import re

from .hotspots import bystanders, daemon_pid, hotspot
from .result import Result, medians

NEIGHBOURS = 250
PORTAL_SITE, NGINX_SITE = "198.51.100.1", "198.51.100.2"
NGINX_PORT = 8090
NGINX_CONFIGURATION = """
daemon off;
master_process off;
user root;
pid /tmp/nginx.pid;
events {}
http {
    access_log off;
    keepalive_timeout 0;
    client_body_temp_path /tmp; fastcgi_temp_path /tmp; proxy_temp_path /tmp; scgi_temp_path /tmp; uwsgi_temp_path /tmp;
    server { listen %d; return 302 https://portal.example/; }
}
"""


def start_nginx(ap, core):
    ap.write("/tmp/nginx.conf", NGINX_CONFIGURATION % NGINX_PORT)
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
        start_nginx(site.ap, core)
        site.ap.run("taskset", "--all-tasks", "-c", "-p", core, daemon_pid(site.ap))
        ours, nginx = medians(
            11,
            lambda: redirects_a_second(site.guest, PORTAL_SITE, others or [core]),
            lambda: redirects_a_second(site.guest, NGINX_SITE, others or [core]),
        )
    return {"redirect_ratio": Result(f"redirects, one core, {NEIGHBOURS} neighbours", "/s", ours, nginx, "nginx")}
