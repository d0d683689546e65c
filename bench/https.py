"""Full HTTPS handshakes against nginx's: on the same core of the same access point, with the shipped key."""

import os
import re

from .hotspots import daemon_pid, hotspot
from .result import Result, medians

PORTAL_SITE, NGINX_SITE = "198.51.100.1", "198.51.100.3"
NGINX_PORT = 8443
SECONDS = 2
CERTIFICATE = "/etc/ssl_cert.pem"
NGINX_CONFIGURATION = """
daemon off;
master_process off;
user root;
pid /tmp/nginx-https.pid;
events {}
http {
    access_log off;
    keepalive_timeout 0;
    client_body_temp_path /tmp; fastcgi_temp_path /tmp; proxy_temp_path /tmp; scgi_temp_path /tmp; uwsgi_temp_path /tmp;
    server {
        listen %d ssl;
        ssl_certificate %s;
        ssl_certificate_key %s;
        ssl_protocols TLSv1.2 TLSv1.3;
        return 302 https://portal.example/;
    }
}
"""


def start_nginx(ap, core):
    ap.write(
        "/tmp/nginx-https.conf",
        NGINX_CONFIGURATION % (NGINX_PORT, CERTIFICATE, CERTIFICATE),
    )
    nginx = ap.spawn("taskset", "-c", core, "nginx", "-e", "stderr", "-c", "/tmp/nginx-https.conf")
    ap.wait_for_listener(nginx, NGINX_PORT, "tcp")
    ap.run(f"iptables -w -t nat -I PREROUTING -d {NGINX_SITE} -p tcp --dport 443 -j REDIRECT --to-port {NGINX_PORT}")
    ap.run(f"iptables -w -I INPUT -p tcp --dport {NGINX_PORT} -j ACCEPT")


def handshakes_a_second(guest, address, connections, cores):
    """Each client makes a new session for every connection, which asks the server for a signature each time."""
    assert guest.http(f"https://{address}/").status == 302
    client = f"openssl s_time -connect {address}:443 -new -time {SECONDS} -www / >/tmp/s_time.$i 2>&1"
    script = (
        f"start=$(date +%s.%N); for i in $(seq {connections}); do {client} & done; wait; end=$(date +%s.%N);"
        ' cat /tmp/s_time.*; rm /tmp/s_time.*; echo "elapsed $start $end"'
    )
    report = guest.output("taskset", "-c", ",".join(map(str, cores)), "sh", "-c", script)
    done = sum(int(count) for count in re.findall(r"^(\d+) connections in \S+ real seconds", report, re.M))
    start, end = map(float, re.search(r"elapsed (\S+) (\S+)", report).groups())
    return done / (end - start)


def measure():
    *others, core = sorted(os.sched_getaffinity(0))
    results = {}
    with hotspot(0) as site:
        for host in (site.ap, site.guest):
            host.run("echo 0 >/proc/sys/net/ipv4/tcp_max_tw_buckets")  # or the guest runs out of ports
        start_nginx(site.ap, core)
        site.ap.run("taskset", "--all-tasks", "-c", "-p", core, daemon_pid(site.ap))
        for key, connections, what in [
            ("https_ratio", 16, "HTTPS handshakes, one core, 16 connections"),
            (
                "https_crowd_ratio",
                64,
                "HTTPS handshakes, one core, 64 connections from one guest",
            ),
        ]:
            ours, nginx = medians(
                9,
                lambda: handshakes_a_second(site.guest, PORTAL_SITE, connections, others or [core]),
                lambda: handshakes_a_second(site.guest, NGINX_SITE, connections, others or [core]),
            )
            results[key] = Result(what, "/s", ours, nginx, "nginx")
    return results
