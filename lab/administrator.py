"""The administrator, who calls the API from a guest's computer as the page does."""

import re

from .access_point import ADMIN_PASSWORD

URL = "http://10.200.1.1"
BOUNDARY = "lab-boundary"


def multipart(content):
    head = f'--{BOUNDARY}\r\nContent-Disposition: form-data; name="file"; filename="upload"\r\n\r\n'
    return head.encode() + content + f"\r\n--{BOUNDARY}--\r\n".encode()


class Administrator:
    """Needs an access point whose daemon has started in normal mode."""

    def __init__(self, host):
        self.host = host
        self.token = None

    def request(self, path, cookie=None, headers=None, **options):
        return self.host.http(URL + path, headers={"Cookie": cookie, **(headers or {})}, timeout=120, **options)

    def log_in(self, password=ADMIN_PASSWORD, username="admin"):
        """Whether the credentials were accepted. Then `token` is the new one."""
        response = self.request("/login_admin", "for_login=yes", form={"username": username, "password": password})
        issued = re.search(rb"sessauth=(\w+)", response.head)
        if issued:
            self.token = issued[1].decode()
        return bool(issued)

    def call(self, path, **variables):
        """The text that a GET route answers."""
        return self.request(path, query={"sessauth": self.token, **variables}).text

    def upload(self, path, content, cut=None):
        """The text that an upload is answered with. `cut` ends the body early."""
        content_type = {"Content-Type": f"multipart/form-data; boundary={BOUNDARY}"}
        cookie, query = f"sessauth={self.token}", {"sessauth": self.token}
        return self.request(path, cookie, content_type, query=query, body=multipart(content)[:cut]).text
