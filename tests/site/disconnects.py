"""Disconnect-Requests of the test's own, signed as the first RADIUS server signs them, and their answers."""

import hashlib
import itertools
import socket

FRAMED_IP_ADDRESS, EVENT_TIMESTAMP, ERROR_CAUSE = 8, 55, 101
DISCONNECT_REQUEST, DISCONNECT_ACK, DISCONNECT_NAK = 40, 41, 42


class DynamicAuthorisation:
    """Signed Disconnect-Requests of the test's own, from the first server's address, and their answers."""

    def __init__(self, site, ap):
        self.socket = site.internet.socket(socket.SOCK_DGRAM)
        self.socket.bind((site.radius.address, 0))
        self.socket.settimeout(3)
        self.destination = (ap.wan_address, 3799)
        self.secret = site.radius.secret.encode()
        self.identifiers = itertools.count()

    def request(self, attributes):
        """A new request. `attributes` maps type numbers to values (bytes, or ints of four octets), or lists pairs."""
        body = b""
        for kind, value in attributes.items() if isinstance(attributes, dict) else attributes:
            value = value.to_bytes(4, "big") if isinstance(value, int) else value
            body += bytes([kind, len(value) + 2]) + value
        header = bytes([DISCONNECT_REQUEST, next(self.identifiers) % 256]) + (20 + len(body)).to_bytes(2, "big")
        return header + hashlib.md5(header + bytes(16) + body + self.secret).digest() + body

    def exchange(self, request):
        """The answer's bytes, or None when none comes."""
        self.socket.sendto(request, self.destination)
        try:
            return self.socket.recv(4096)
        except TimeoutError:
            return None


def attributes_of(packet):
    """The (type, value) pairs of a packet, in their order."""
    pairs, position = [], 20
    while position < len(packet):
        kind, length = packet[position], packet[position + 1]
        pairs.append((kind, packet[position + 2 : position + length]))
        position += length
    return pairs


def described(answer):
    """ "ACK", "NAK", or "NAK 503" with its Error-Cause."""
    if answer is None:
        return None
    text = {DISCONNECT_ACK: "ACK", DISCONNECT_NAK: "NAK"}[answer[0]]
    position = 20
    while position < len(answer):
        kind, length = answer[position], answer[position + 1]
        if kind == ERROR_CAUSE:
            text += f" {int.from_bytes(answer[position + 2 : position + length], 'big')}"
        position += length
    return text
