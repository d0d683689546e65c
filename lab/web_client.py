"""An HTTP client that hides nothing: one request a connection, no redirect followed, the answer's bytes kept."""

import contextlib
import json
import ssl
from urllib.parse import parse_qsl, urlencode, urlsplit


class Response:
    """`raw` is all that the server sent, `body` all that follows the header. Header names are in lower case."""

    def __init__(self, raw):
        self.raw = raw
        self.head, _, self.body = raw.partition(b"\r\n\r\n")
        self.status_line, *lines = self.head.decode("latin-1").split("\r\n")
        self.status = int(self.status_line.split()[1]) if self.status_line.startswith("HTTP/") else None
        self.headers = {name.lower(): value.strip() for name, _, value in (line.partition(":") for line in lines)}

    @property
    def text(self):
        return self.body.decode(errors="replace")

    @property
    def location_query(self):
        return dict(parse_qsl(urlsplit(self.headers["location"]).query, keep_blank_values=True))

    def json(self):
        return json.loads(self.body)

    def __repr__(self):
        return f"Response({self.raw[:400]!r})"


def connect(host, url, timeout=30):
    """A connection to the URL's server. Like a guest who clicks through the warning, it accepts any certificate."""
    parts = urlsplit(url)
    secure = parts.scheme == "https"
    connection = host.connect(parts.hostname, parts.port or (443 if secure else 80), timeout)
    if not secure:
        return connection
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    return context.wrap_socket(connection, server_hostname=parts.hostname)


def exchange(host, url, data, timeout=30):
    """Sends any bytes to the URL's server, and gives all that it answers until it closes."""
    with connect(host, url, timeout) as connection:
        connection.sendall(data)
        chunks = []
        with contextlib.suppress(ConnectionResetError):
            while chunk := connection.recv(65536):
                chunks.append(chunk)
    return Response(b"".join(chunks))


def request(host, url, method=None, query=None, form=None, body=None, headers=None, timeout=30):
    """`query` and `form` are dictionaries. A header whose value is None is left out."""
    parts = urlsplit(url)
    fields = {"Host": parts.netloc, "User-Agent": "kelvaro-lab", "Connection": "close"}
    if form is not None:
        body = urlencode(form).encode()
        fields["Content-Type"] = "application/x-www-form-urlencoded"
    if body is not None:
        fields["Content-Length"] = len(body)
    fields.update(headers or {})
    query_text = "&".join(filter(None, [parts.query, urlencode(query or {})]))
    target = (parts.path or "/") + (f"?{query_text}" if query_text else "")
    lines = [f"{method or ('GET' if body is None else 'POST')} {target} HTTP/1.1"]
    lines += [f"{name}: {value}" for name, value in fields.items() if value is not None]
    return exchange(host, url, "\r\n".join([*lines, "", ""]).encode() + (body or b""), timeout)
