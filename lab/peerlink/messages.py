"""The texts that travel over the peer link. A field's code is a number here: field "012" is 12."""

import re
from dataclasses import dataclass

PUSH = 2
STATUS = 4
SETTINGS = 5
LOGGED_DEVICE = 50
USER_ACTIVE = 51
USER_LOGOUT = 52
DEVICE_EVENT = 70
STATISTICS = 71
KICK = 84

STATUS_CODES = (
    *(11, 12, 13, 14, 22, 23, 17, 19, 18, 20, 21, 29, 30, 33, 34, 35, 36),
    *(37, 38, 40, 41, 42, 43, 44, 45, 46, 47, 48, 81, 82, 24, 27, 28, 25),
)

_FRAME = re.compile(rb"\x01(\d)\x05(\d{3})\x02(.*)\x03\x04\x00", re.DOTALL)
_FIELD_HEAD = re.compile(rb"\t(\d{3})(\d{3})")


@dataclass
class Message:
    """A received payload. `kind` and `type` are None without a frame, `pairs` when the body is no run of fields."""

    raw: bytes
    kind: int = None
    type: int = None
    pairs: list = None

    @property
    def fields(self):
        return dict(self.pairs or [])


def _pairs(body):
    pairs = []
    while body:
        head = _FIELD_HEAD.match(body)
        if not head or head.end() + int(head[2]) > len(body):
            return None
        end = head.end() + int(head[2])
        pairs.append((int(head[1]), body[head.end() : end].decode(errors="surrogateescape")))
        body = body[end:]
    return pairs


def parse(payload):
    framed = _FRAME.fullmatch(payload)
    if not framed:
        return Message(payload)
    return Message(payload, int(framed[1]), int(framed[2]), _pairs(framed[3]))


def frame(kind, message_type, body):
    return b"\x01%d\x05%03d\x02%s\x03\x04\x00" % (kind, message_type, body)


def build(message_type, fields, kind=2):
    """A message of ordinary fields, from a mapping of code to value."""
    values = {code: str(value).encode(errors="surrogateescape") for code, value in fields.items()}
    return frame(kind, message_type, b"".join(b"\t%03d%03d%s" % (code, len(v), v) for code, v in values.items()))


def status_request():
    return frame(1, STATUS, b"".join(b"\t%03d" % code for code in STATUS_CODES) + b"\t")


def settings(accepted, report_interval, full_report_interval):
    return frame(3, SETTINGS, b"\t%03d\t%03d\t%03d" % (6 if accepted else 7, report_interval, full_report_interval))


def mac_text(mac):
    """A MAC address as messages write it."""
    return mac.upper().replace(":", "-")
