"""Chromium on a host of the site, driven by Selenium from the caller's process."""

import contextlib
import socket

import urllib3
from selenium import webdriver
from selenium.webdriver.chromium.remote_connection import ChromiumRemoteConnection
from selenium.webdriver.remote.file_detector import UselessFileDetector

DRIVER_PORT = 9515
SWITCHES = (
    "--headless",
    "--no-sandbox",  # everything on a host runs as its root, and as root Chromium starts only without
    "--window-size=1200,900",
    "--disable-gpu",
    "--disable-quic",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    "--no-first-run",
)


def _driver_link(host):
    """Selenium's link to a ChromeDriver that only the host's own network reaches."""

    class Connection(urllib3.connection.HTTPConnection):
        def _new_conn(self):
            connection = host.connect("127.0.0.1", DRIVER_PORT)
            connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            return connection

    class Pool(urllib3.HTTPConnectionPool):
        ConnectionCls = Connection

    class Link(ChromiumRemoteConnection):
        def _get_connection_manager(self):
            manager = urllib3.PoolManager(timeout=300)
            manager.pool_classes_by_scheme = {"http": Pool}
            return manager

    return Link(f"http://127.0.0.1:{DRIVER_PORT}", vendor_prefix="goog", browser_name="chrome")


@contextlib.contextmanager
def chromium(host):
    """Gives a WebDriver that keeps the console's messages and leaves alerts open for the caller."""
    options = webdriver.ChromeOptions()
    for switch in SWITCHES:
        options.add_argument(switch)
    options.unhandled_prompt_behavior = "ignore"
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    with host.spawn("chromedriver", f"--port={DRIVER_PORT}") as process:
        host.wait_for_listener(process, DRIVER_PORT, "tcp")
        with webdriver.Remote(_driver_link(host), options=options) as driver:
            # The host sees the caller's temporary files at their own paths.
            driver.file_detector = UselessFileDetector()
            yield driver


def devtools(driver, command, **parameters):
    """Runs a command of the DevTools protocol and gives its result."""
    return driver.execute("executeCdpCommand", {"cmd": command, "params": parameters})["value"]
