"""Tokens and packets of the peer link's transport. Every integer is little-endian."""

import enum
import os
import socket
import struct
import time
from dataclasses import dataclass, field

from nacl import bindings
from nacl.exceptions import CryptoError

VERSION = b"NETCODE 1.02\0"
PROTOCOL_ID = 0x1122334455667788
LAB_KEY = bytes(range(32))
SEND_INTERVAL = 0.1
MAX_DATAGRAM = 1225
DISCONNECT_COPIES = 10

_REQUEST = struct.Struct("<B13sQQ24s1024s")
_TOKEN_HEAD = struct.Struct("<QiI")
_IPV4_ENTRY = struct.Struct("<B4sH")


class Kind(enum.IntEnum):
    DENIED = 1
    CHALLENGE = 2
    RESPONSE = 3
    KEEP_ALIVE = 4
    PAYLOAD = 5
    DISCONNECT = 6


_BODY_SIZES = {
    Kind.DENIED: [0],
    Kind.CHALLENGE: [308],
    Kind.RESPONSE: [308],
    Kind.KEEP_ALIVE: [8],
    Kind.PAYLOAD: range(1, 1201),
    Kind.DISCONNECT: [0],
}


def _associated(tail):
    return VERSION + struct.pack("<Q", PROTOCOL_ID) + tail


def _nonce(sequence):
    return struct.pack("<4xQ", sequence)


@dataclass
class Token:
    """A connect token for one IPv4 server address, which is all that an access point ever issues."""

    server: tuple
    expiry: int = field(default_factory=lambda: int(time.time()) + 30)
    timeout: int = 5
    client_id: int = field(default_factory=lambda: int.from_bytes(os.urandom(8), "little"))
    to_server_key: bytes = field(default_factory=lambda: os.urandom(32))
    to_client_key: bytes = field(default_factory=lambda: os.urandom(32))
    user_data: bytes = field(default_factory=lambda: os.urandom(256))

    def request(self, key):
        """The connection request that carries this token, sealed under the site's key."""
        host, port = self.server
        plain = _TOKEN_HEAD.pack(self.client_id, self.timeout, 1) + _IPV4_ENTRY.pack(1, socket.inet_aton(host), port)
        plain += self.to_server_key + self.to_client_key + self.user_data
        nonce = os.urandom(24)
        associated = _associated(struct.pack("<Q", self.expiry))
        sealed = bindings.crypto_aead_xchacha20poly1305_ietf_encrypt(plain.ljust(1008, b"\0"), associated, nonce, key)
        return _REQUEST.pack(0, VERSION, PROTOCOL_ID, self.expiry, nonce, sealed)

    @classmethod
    def from_request(cls, datagram, key):
        """The token of a genuine, unexpired request, or None."""
        if len(datagram) != _REQUEST.size:
            return None
        _, version, protocol, expiry, nonce, sealed = _REQUEST.unpack(datagram)
        if (version, protocol) != (VERSION, PROTOCOL_ID) or expiry <= time.time():
            return None
        associated = _associated(struct.pack("<Q", expiry))
        try:
            plain = bindings.crypto_aead_xchacha20poly1305_ietf_decrypt(sealed, associated, nonce, key)
        except CryptoError:
            return None
        client_id, timeout, count = _TOKEN_HEAD.unpack_from(plain)
        family, host, port = _IPV4_ENTRY.unpack_from(plain, _TOKEN_HEAD.size)
        if (count, family) != (1, 1):
            return None
        secrets = struct.unpack_from("32s32s256s", plain, _TOKEN_HEAD.size + _IPV4_ENTRY.size)
        return cls((socket.inet_ntoa(host), port), expiry, timeout, client_id, *secrets)


def seal(kind, sequence, body, key):
    """One encrypted packet."""
    width = max(1, (sequence.bit_length() + 7) // 8)
    prefix = bytes([width * 16 + kind])
    sealed = bindings.crypto_aead_chacha20poly1305_ietf_encrypt(body, _associated(prefix), _nonce(sequence), key)
    return prefix + sequence.to_bytes(width, "little") + sealed


class Channel:
    """One end's keys, send counter and memory of what it has already received."""

    def __init__(self, send_key, receive_key):
        self._send_key = send_key
        self._receive_key = receive_key
        self._sequence = -1
        self._seen = set()

    def seal(self, kind, body=b""):
        self._sequence += 1
        return seal(kind, self._sequence, body, self._send_key)

    def open(self, datagram):
        """The kind and body of a genuine packet that is no replay, or (None, None)."""
        width, kind = divmod(datagram[0], 16) if datagram else (0, 0)
        if not 1 <= width <= 8 or len(datagram) - 17 - width not in _BODY_SIZES.get(kind, []):
            return None, None
        sequence = int.from_bytes(datagram[1 : 1 + width], "little")
        if sequence in self._seen:
            return None, None
        try:
            body = bindings.crypto_aead_chacha20poly1305_ietf_decrypt(
                datagram[1 + width :], _associated(datagram[:1]), _nonce(sequence), self._receive_key
            )
        except CryptoError:
            return None, None
        self._seen.add(sequence)
        return Kind(kind), body
