"""Serves the stand-in services. It runs in the lab's own process, on sockets of the internet host."""

import contextlib
import socket
import ssl
import threading
import time
from dataclasses import dataclass
from email.message import Message
from http.server import BaseHTTPRequestHandler
from typing import Optional
from urllib.parse import parse_qsl, urlsplit

from .build import KEYS

PORTS = (80, 443, 8888)
# Where an endless reply ends after all, so that a client that keeps everything cannot fill the machine's memory.
ENDLESS_BYTES = 64 << 20


@dataclass
class Request:
    method: str
    target: str
    headers: Message
    body: bytes
    client: str
    port: int

    @property
    def path(self):
        return urlsplit(self.target).path

    @property
    def query(self):
        return dict(parse_qsl(urlsplit(self.target).query, keep_blank_values=True))


@dataclass
class Reply:
    body: bytes
    status: int = 200
    content_type: str = "text/plain"
    cut_after: Optional[int] = None  # Bytes of the body after which the connection is closed.
    rate: Optional[float] = None  # Bytes a second, for a server that trickles or a slow uplink.
    endless: bool = False  # After the body, zeros without a length, until the client leaves or ENDLESS_BYTES.


class Service:
    """What one address serves. A test reads `requests`, and may set the other fields."""

    def __init__(self, address):
        self.address = address
        self.requests = []
        self.replies = {}  # By path: a Reply or bytes, in place of the service's own answer.
        self.delay = 0
        self.certificate = "trusted"  # Or "untrusted".

    def answer(self, request):
        return Reply(b"Not found\n", status=404)

    def serve(self, request):
        self.requests.append(request)
        time.sleep(self.delay)
        reply = self.replies[request.path] if request.path in self.replies else self.answer(request)
        return reply if isinstance(reply, Reply) else Reply(reply)


class Handler(BaseHTTPRequestHandler):
    timeout = 300

    def do_GET(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        port = self.connection.getsockname()[1]
        reply = self.server.serve(Request(self.command, self.path, self.headers, body, self.client_address[0], port))
        self.send_response(reply.status)
        self.send_header("Content-Type", reply.content_type)
        if not reply.endless:
            self.send_header("Content-Length", str(len(reply.body)))
        self.end_headers()
        body = reply.body[: reply.cut_after]
        if reply.rate:
            # Slices of a fiftieth of a second, each sent on time, so that a fast rate is kept as well as a slow one.
            size, start = max(1, int(reply.rate / 50)), time.monotonic()
            for offset in range(0, len(body), size):
                self.wfile.write(body[offset : offset + size])
                self.wfile.flush()
                time.sleep(max(0.0, start + (offset + size) / reply.rate - time.monotonic()))
        else:
            self.wfile.write(body)
        zeros = bytes(1 << 16)
        for _ in range(ENDLESS_BYTES // len(zeros) if reply.endless else 0):
            self.wfile.write(zeros)

    do_POST = do_GET

    def log_message(self, *_):
        pass


def serve_in_threads(listener, handle):
    """Calls `handle` with each connection of a listening socket, until `stop_serving`."""

    def serve(connection):
        with connection, contextlib.suppress(OSError):
            handle(connection)

    def accept():
        with listener, contextlib.suppress(OSError):
            while True:
                threading.Thread(target=serve, args=[listener.accept()[0]], daemon=True).start()

    threading.Thread(target=accept, daemon=True).start()


def stop_serving(listener):
    listener.shutdown(socket.SHUT_RDWR)


class WebServer:
    """Gives each connection to the service at the address that it was made to, or else to the default one."""

    def __init__(self, host, default, services):
        self._default = default
        self._services = {service.address: service for service in services}
        self._listeners = [host.socket() for _ in PORTS]
        for listener, port in zip(self._listeners, PORTS):
            listener.bind(("", port))
            listener.listen(128)
            serve_in_threads(listener, self._handle)

    def close(self):
        for listener in self._listeners:
            stop_serving(listener)

    def _handle(self, connection):
        address, port = connection.getsockname()
        service = self._services.get(address, self._default)
        if port == 443:
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(KEYS / f"{service.certificate}.crt", KEYS / f"{service.certificate}.key")
            connection = context.wrap_socket(connection, server_side=True)
        with connection:
            Handler(connection, connection.getpeername(), service)
