"""The accepting end of the peer link."""

import contextlib
import itertools
import os
import struct
import time

from .wire import DISCONNECT_COPIES, LAB_KEY, MAX_DATAGRAM, SEND_INTERVAL, Channel, Kind, Token, seal

_SLOTS = 600


class _Link:
    """A client from its first request on; it has a slot once it has echoed the challenge."""

    def __init__(self, request, token):
        self.request = request
        self.token = token
        self.channel = Channel(token.to_client_key, token.to_server_key)
        # The challenge is opaque to the client, so remembering random bytes proves as much as sealing a token.
        self.challenge = os.urandom(308)
        self.slot = None
        self.heard = time.monotonic()


class Server:
    """Serves a bound UDP socket. Not thread-safe; call `receive` when it is readable and `tick` in between."""

    def __init__(self, udp, key=LAB_KEY):
        self._udp = udp
        self._key = key
        self._links = {}
        self._used_requests = set()
        self._handshake_sequence = itertools.count(1 << 63)
        self._last_tick = 0

    @property
    def clients(self):
        return [source for source, link in self._links.items() if link.slot is not None]

    def receive(self):
        """Takes one datagram; gives (source, payload) when it carried a payload."""
        datagram, source = self._udp.recvfrom(MAX_DATAGRAM + 1)
        if datagram[:1] == b"\0":
            self._on_request(datagram, source)
            return None
        link = self._links.get(source)
        kind, body = link.channel.open(datagram) if link else (None, None)
        if kind == Kind.RESPONSE and link.slot is None and body == link.challenge:
            self._admit(link, source)
        elif kind == Kind.DISCONNECT:
            del self._links[source]
        elif kind in (Kind.KEEP_ALIVE, Kind.PAYLOAD) and link.slot is not None:
            link.heard = time.monotonic()
            if kind == Kind.PAYLOAD:
                return source, body
        return None

    def tick(self):
        now = time.monotonic()
        if now - self._last_tick < SEND_INTERVAL:
            return
        self._last_tick = now
        self._links = {source: link for source, link in self._links.items() if now - link.heard < link.token.timeout}
        for source in self.clients:
            self._keep_alive(source)

    def send(self, client, payload):
        # The keep-alive lets a client that missed the first one finish connecting before the payload arrives.
        self._keep_alive(client)
        self._send(client, Kind.PAYLOAD, payload)

    def disconnect(self, client):
        for _ in range(DISCONNECT_COPIES):
            self._send(client, Kind.DISCONNECT)
        del self._links[client]

    def _on_request(self, request, source):
        token = Token.from_request(request, self._key)
        if not token or token.server != self._udp.getsockname():
            return
        if source in self.clients or request in self._used_requests:
            return
        if source not in self._links or self._links[source].request != request:
            self._links[source] = _Link(request, token)
        link = self._links[source]
        link.heard = time.monotonic()
        challenge = seal(Kind.CHALLENGE, next(self._handshake_sequence), link.challenge, token.to_client_key)
        self._transmit(challenge, source)

    def _admit(self, link, source):
        link.slot = min(set(range(_SLOTS)) - {other.slot for other in self._links.values()})
        link.heard = time.monotonic()
        self._used_requests.add(link.request)
        self._keep_alive(source)

    def _keep_alive(self, client):
        self._send(client, Kind.KEEP_ALIVE, struct.pack("<II", self._links[client].slot, _SLOTS))

    def _send(self, client, kind, body=b""):
        self._transmit(self._links[client].channel.seal(kind, body), client)

    def _transmit(self, datagram, destination):
        # A test may have cut the way; the datagram is then lost like any other.
        with contextlib.suppress(OSError):
            self._udp.sendto(datagram, destination)
