"""The controller service. It runs in the lab's own process, on a socket of the internet host."""

import select
import socket
import threading
import time
from dataclasses import dataclass

from .peerlink import messages
from .peerlink.server import Server
from .peerlink.wire import SEND_INTERVAL
from .waiting import wait_until

PORT = 4446


@dataclass
class Report(messages.Message):
    """A message, the link (address and port) that it came over, and when, by time.monotonic()."""

    link: tuple = None
    time: float = None


class Controller:
    """Records what access points send in `reports`, and says nothing until a test tells it to."""

    def __init__(self, host, address, port=PORT):
        self.address = address
        self.reports = []
        self._udp = host.socket(socket.SOCK_DGRAM)
        self._udp.bind((address, port))
        self._server = Server(self._udp)
        self._settings = None
        self._lock = threading.Lock()
        self._closing = threading.Event()
        self._thread = threading.Thread(target=self._serve, daemon=True)
        self._thread.start()

    def close(self):
        self._closing.set()
        self._thread.join()
        self._udp.close()

    # --- What it heard

    @property
    def links(self):
        """The address and port of each access point that is connected now."""
        with self._lock:
            return self._server.clients

    def received(self, message_type, fields=None, since=0):
        """The reports of a type with these field values, where `...` is any. `since` is an earlier `len(reports)`."""

        def matches(found):
            return all(code in found and value in (..., found[code]) for code, value in (fields or {}).items())

        return [report for report in self.reports[since:] if report.type == message_type and matches(report.fields)]

    def wait_for(self, message_type, fields=None, since=0, timeout=180):
        what = f"message {message_type:03} with {fields or 'any fields'} at the controller"
        return wait_until(lambda: self.received(message_type, fields, since), what, timeout)[0]

    # --- What it says

    def accept(self, report_interval=15, full_report_interval=30):
        """Tells every access point that is connected now, and each later link once it has reported."""
        self._announce(messages.settings(True, report_interval, full_report_interval))

    def refuse(self, report_interval=0, full_report_interval=0):
        """Like `accept`, with the opposite verdict."""
        self._announce(messages.settings(False, report_interval, full_report_interval))

    def push(self, ap_mac, fields):
        self.send(messages.build(messages.PUSH, {12: messages.mac_text(ap_mac), **fields}))

    def kick(self, ap_mac, guest_mac):
        self.send(messages.build(messages.KICK, {12: messages.mac_text(ap_mac), 85: messages.mac_text(guest_mac)}))

    def send(self, payload, timeout=180):
        """Sends any bytes over every link, after waiting for there to be one."""
        wait_until(lambda: self._broadcast(payload), "a link to the controller", timeout)

    def drop_links(self):
        with self._lock:
            for link in self._server.clients:
                self._server.disconnect(link)

    def _announce(self, settings):
        self._settings = settings
        self._broadcast(settings)

    def _broadcast(self, payload):
        with self._lock:
            links = self._server.clients
            for link in links:
                self._server.send(link, payload)
            return links

    def _serve(self):
        while not self._closing.is_set():
            readable = select.select([self._udp], [], [], SEND_INTERVAL)[0]
            with self._lock:
                if readable and (received := self._server.receive()):
                    self._record(*received)
                self._server.tick()

    def _record(self, link, payload):
        if self._settings and all(report.link != link for report in self.reports):
            self._server.send(link, self._settings)
        self.reports.append(Report(**vars(messages.parse(payload)), link=link, time=time.monotonic()))
