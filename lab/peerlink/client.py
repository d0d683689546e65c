"""The connecting end of the peer link, for tests that play another access point or an intruder."""

import select
import time

from . import messages
from .wire import DISCONNECT_COPIES, LAB_KEY, MAX_DATAGRAM, SEND_INTERVAL, Channel, Kind, Token


class Peer:
    """A client on the given UDP socket. It keeps its link alive only while one of its methods waits.

    `sent` and `received` hold every datagram, for tests that replay traffic or expect silence.
    Further arguments set the token's fields, such as `expiry` or `timeout`.
    """

    def __init__(self, udp, server, key=LAB_KEY, **token_fields):
        token = Token(server, **token_fields)
        self._udp = udp
        self._server = server
        self._request = token.request(key)
        self._channel = Channel(token.to_server_key, token.to_client_key)
        self._challenge = None
        self._keep_alive = None
        self._next_beat = 0
        self._inbox = []
        self.sent = []
        self.received = []

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.disconnect()
        self._udp.close()

    @property
    def connected(self):
        return self._keep_alive is not None

    def connect(self, timeout=20):
        return self._run_until(lambda: self.connected, timeout)

    def send(self, payload):
        """Sends one payload and returns the datagram that carried it."""
        return self.send_datagram(self._channel.seal(Kind.PAYLOAD, payload))

    def send_datagram(self, datagram):
        self._udp.sendto(datagram, self._server)
        self.sent.append(datagram)
        return datagram

    def receive(self, timeout=20):
        """The next message, or None when none comes in time."""
        return messages.parse(self._inbox.pop(0)) if self._run_until(lambda: self._inbox, timeout) else None

    def disconnect(self):
        if self.connected:
            for _ in range(DISCONNECT_COPIES):
                self.send_datagram(self._channel.seal(Kind.DISCONNECT))
        self._end()

    def _end(self):
        self._request = self._challenge = self._keep_alive = None

    def _run_until(self, condition, timeout):
        deadline = time.monotonic() + timeout
        while not condition() and time.monotonic() < deadline:
            self._beat()
            if select.select([self._udp], [], [], SEND_INTERVAL)[0]:
                self._on_datagram(self._udp.recv(MAX_DATAGRAM + 1))
        return bool(condition())

    def _beat(self):
        if time.monotonic() < self._next_beat:
            return
        self._next_beat = time.monotonic() + SEND_INTERVAL
        if self.connected:
            self.send_datagram(self._channel.seal(Kind.KEEP_ALIVE, self._keep_alive))
        elif self._challenge:
            self.send_datagram(self._channel.seal(Kind.RESPONSE, self._challenge))
        elif self._request:
            self.send_datagram(self._request)

    def _on_datagram(self, datagram):
        self.received.append(datagram)
        kind, body = self._channel.open(datagram)
        if kind == Kind.CHALLENGE and self._request:
            self._request, self._challenge = None, body
        elif kind == Kind.KEEP_ALIVE and self._challenge:
            self._keep_alive = body
        elif kind == Kind.PAYLOAD and self.connected:
            self._inbox.append(body)
        elif kind == Kind.DISCONNECT:
            self._end()
