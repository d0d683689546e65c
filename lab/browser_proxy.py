"""Lets a browser on the machine see a site as one of its hosts does: a SOCKS5 proxy on the loopback address."""

import contextlib
import socket
import threading

from .web_server import serve_in_threads, stop_serving

VERSION = 5
CONNECT = 1
BY_ADDRESS, BY_NAME = 1, 3
GRANTED, REFUSED = 0, 5


def _read(connection, count):
    data = connection.recv(count, socket.MSG_WAITALL)
    if len(data) != count:
        raise ConnectionError("the browser went away")
    return data


def _negotiate(browser):
    """Gives the name and port that the browser wants."""
    _read(browser, _read(browser, 2)[1])
    browser.sendall(bytes([VERSION, 0]))
    _, command, _, form = _read(browser, 4)
    if command != CONNECT or form not in (BY_ADDRESS, BY_NAME):
        raise ConnectionError("only IPv4 connections are offered")
    if form == BY_ADDRESS:
        name = socket.inet_ntoa(_read(browser, 4))
    else:
        name = _read(browser, _read(browser, 1)[0]).decode(errors="replace")
    return name, int.from_bytes(_read(browser, 2), "big")


def _answer(browser, result):
    browser.sendall(bytes([VERSION, result, 0, BY_ADDRESS]) + bytes(6))


def _copy(source, sink):
    with contextlib.suppress(OSError):
        while data := source.recv(65536):
            sink.sendall(data)
    with contextlib.suppress(OSError):
        sink.shutdown(socket.SHUT_WR)


def _relay(host, browser):
    destination = _negotiate(browser)
    try:
        server = host.connect(*destination)
    except OSError:
        _answer(browser, REFUSED)
        return
    with server:
        server.settimeout(None)
        _answer(browser, GRANTED)
        sender = threading.Thread(target=_copy, args=[browser, server], daemon=True)
        sender.start()
        _copy(server, browser)
        sender.join()


@contextlib.contextmanager
def browser_proxy(host):
    """Gives the proxy's port. Names are resolved by the host too."""
    listener = socket.create_server(("127.0.0.1", 0))
    serve_in_threads(listener, lambda browser: _relay(host, browser))
    try:
        yield listener.getsockname()[1]
    finally:
        stop_serving(listener)
