"""Stand-ins for the web at large and for the maker's services."""

import hashlib
import html
import json
import subprocess
import time
from urllib.parse import parse_qsl

from .build import KEYS
from .web_server import Reply, Service

GREETING = b"Hello from the internet.\n"

LOGIN_PAGE = """<!DOCTYPE html>
<html lang="en">
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<link rel="icon" href="data:,">
<title>Lab login portal</title>
<body style="font-family: sans-serif; max-width: 20em; margin: 4em auto">
<h1>Guest Wi-Fi</h1>
<p id="error" role="alert">{error}</p>
<form method="post" action="{action}">
<p><label>User name <input name="username"></label></p>
<p><label>Password <input name="password" type="password"></label></p>
<input type="hidden" name="dst" value="http://www.example/">
<button>Log in</button>
</form>
</html>
"""


def firmware_image(content=bytes(range(256)) * 256):
    """An image that the stand-in for sysupgrade accepts."""
    return b"FIRMWARE" + content


class Web(Service):
    """Any web site: /bytes/N answers with N bytes, every other path with a greeting."""

    def answer(self, request):
        count = request.path.removeprefix("/bytes/")
        return bytes(int(count)) if count.isdigit() else GREETING


class Portal(Service):
    def answer(self, request):
        fields = {**request.query, **dict(parse_qsl(request.body.decode()))}
        action, error = (html.escape(fields.get(name, "")) for name in ("link-login-only", "error"))
        return Reply(LOGIN_PAGE.format(action=action, error=error).encode(), content_type="text/html")


class Cloud(Service):
    RESPONSES = {
        "/v1/user/new": {"Id": 1},
        "/v1/ad": {"Url": "https://content.kelvaro.example/advert-1.jpg"},
        "/v1/internetplan": [{"Id": 1, "Name": "Free"}, {"Id": 2, "Name": "Premium"}],
    }

    def answer(self, request):
        if request.path not in self.RESPONSES:
            return super().answer(request)
        body = json.dumps({"Success": True, "Response": self.RESPONSES[request.path]})
        return Reply(body.encode(), content_type="application/json")


class AddressLookup(Service):
    """Answers as if the WAN's router translated addresses. Access points with a public address form no group."""

    SITE_ADDRESS = "198.51.100.77"

    def answer(self, request):
        return f"{self.SITE_ADDRESS}\n".encode()


class TimePage(Service):
    def answer(self, request):
        if (request.port, request.path) != (8888, "/ap/utctime"):
            return super().answer(request)
        return time.strftime("%Y-%m-%d %H:%M:%S\n", time.gmtime()).encode()


class UpdateArea(Service):
    """Empty until something is published."""

    VERSION_PATH = "/download/quivara/latest_quivara_ver.txt"

    @staticmethod
    def path(version, extension):
        name = f"quivara-ath79-generic-tplink_eap245-v3-squashfs-sysupgrade.{extension}"
        return f"/download/quivara/{version}/ath79/generic/{name}"

    @staticmethod
    def manifest(version, image):
        """What the publisher signs: the version that the image is offered as, and the image's SHA-256 digest."""
        return f"version {version}\nsha256 {hashlib.sha256(image).hexdigest()}\n".encode()

    @classmethod
    def sign(cls, version, image, key="update"):
        """Signs an image as that version, with the publisher's key or with the "foreign" one."""
        command = ["signify-openbsd", "-S", "-s", KEYS / f"{key}.sec", "-m", "-", "-x", "-"]
        return subprocess.run(command, input=cls.manifest(version, image), capture_output=True, check=True).stdout

    def publish(self, version, image, **replaced):
        """Publishes an image with its digest, its manifest and their signature. `bin`, `md5`, `manifest` or `sig`
        replaces a file; None omits it."""
        digest = f"{hashlib.md5(image).hexdigest()}\n".encode()
        files = {
            "bin": image,
            "md5": digest,
            "manifest": self.manifest(version, image),
            "sig": self.sign(version, image),
        }
        files.update(replaced)
        self.replies = {self.path(version, kind): content for kind, content in files.items() if content is not None}
        self.replies[self.VERSION_PATH] = f"{version}\n".encode()
