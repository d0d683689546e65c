"""Real FreeRADIUS on the internet host, at both of the maker's RADIUS addresses."""

import hashlib
import re

from .build import LAB, settings
from .waiting import wait_until

DICTIONARIES = ["-d", LAB, "-D", "/usr/share/freeradius"]
ESCAPES = {b"n": b"\n", b"r": b"\r", b"t": b"\t"}


def _format(attributes):
    def literal(value):
        escaped = str(value).replace("\\", "\\\\").replace('"', '\\"')
        return f'"{escaped}"' if isinstance(value, str) else escaped

    return "".join(f"{name} = {literal(value)}\n" for name, value in attributes.items())


def _unescape(match):
    return bytes([int(match[1], 8)]) if len(match[1]) == 3 else ESCAPES.get(match[1], match[1])


def _parse(text):
    """The attribute lines of a record, in their order. Numbers become ints; all else is text."""
    attributes = {}
    for name, value in re.findall(r"^\t(\S+) = (.*)$", text, re.MULTILINE):
        if value.startswith('"'):
            attributes[name] = re.sub(rb"\\([0-7]{3}|.)", _unescape, value[1:-1].encode()).decode(errors="replace")
        else:
            attributes[name] = int(value) if value.isdigit() else value
    return attributes


class RadiusServer:
    def __init__(self, internet):
        self.address = settings()["RADIUS_ADDRESS_A"]
        self.second_address = settings()["RADIUS_ADDRESS_B"]
        self.secret = settings()["RADIUS_SECRET"]
        self._host = internet
        self._process = None
        (internet.directory / "users").mkdir()
        self.start()

    def start(self, require_message_authenticator=True):
        """Like every FreeRADIUS since 2024's, it refuses an Access-Request without a Message-Authenticator."""
        environment = {
            "RADIUS_SECRET": self.secret,
            "RADIUS_REQUIRE_MESSAGE_AUTHENTICATOR": "yes" if require_message_authenticator else "no",
        }
        self._process = self._host.spawn("freeradius", "-f", *DICTIONARIES, environment=environment)
        self._host.wait_for_listener(self._process, 1813, "udp")

    def stop(self):
        self._process.stop()
        wait_until(lambda: not self._host.listens(1813, "udp"), "FreeRADIUS to end")

    def add_user(self, name, password, reply=None):
        """Adds or replaces a user. `reply` maps attribute names to the values of its Access-Accept."""
        file = self._host.directory / "users" / hashlib.md5(name.encode()).hexdigest()
        file.with_suffix(".reply").write_text(_format(reply or {}))
        file.with_suffix(".control").write_text(_format({"Cleartext-Password": password}))

    def auth_requests(self, user=None):
        """The Access-Requests so far, each a dictionary of its attributes and of Packet-Src-IP-Address and the like."""
        return self._records("auth.detail", {"User-Name": user})

    def accounting(self, status=None, user=None):
        """The Accounting-Requests so far. `status` is "Start", "Interim-Update", "Stop" or "Accounting-On"."""
        return self._records("accounting.detail", {"Acct-Status-Type": status, "User-Name": user})

    def wait_for_accounting(self, status, user=None, count=1, timeout=60):
        """Gives the `count`th such record, once it has come."""
        return wait_until(lambda: self.accounting(status, user)[count - 1 :], f"{status} of {user}", timeout)[0]

    def radclient(self, ap, kind, attributes, secret=None, source=None, timeout=5):
        """Sends a "disconnect" or "coa" request to an access point's WAN address, from the first server's address.

        Gives the answer's attributes with its type under "Packet-Type", or None when there is no answer.
        """
        request = _format({**attributes, "Packet-Src-IP-Address": source or self.address})
        options = ["-x", "-r", 1, "-t", timeout, *DICTIONARIES, f"{ap.wan_address}:3799", kind, secret or self.secret]
        done = self._host.run("radclient", *options, input=request, check=False)
        if "Sent " not in done.stdout:
            raise ValueError(f"radclient sent nothing: {done.stdout}{done.stderr}")
        answer = re.search(r"^Received (\S+).*", done.stdout, re.MULTILINE | re.DOTALL)
        return answer and {"Packet-Type": answer[1], **_parse(answer[0])}

    def _records(self, name, wanted):
        path = self._host.directory / name
        records = map(_parse, path.read_text(errors="replace").split("\n\n")[:-1] if path.exists() else [])
        return [record for record in records if all(value in (None, record.get(key)) for key, value in wanted.items())]
