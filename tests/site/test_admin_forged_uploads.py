"""A page of another site, opened in the administrator's browser right after the login, posts files to the uploads."""

import json

import pytest
from admin_page import log_in_with_the_form
from administration import nothing_changes
from selenium.webdriver.common.by import By

from lab import wait_until
from lab.administrator import URL
from lab.browser import chromium
from lab.build import KEYS
from lab.web_server import Reply

# The form is the page's own, so the browser takes the post for a navigation that the visitor made.
STRANGER = """<!DOCTYPE html>
<title>Cats</title>
<form method="post" enctype="multipart/form-data"><input type="file" name="file"></form>
<script>
  const form = document.forms[0];
  form.action = "%s" + location.search.slice(1);
  const files = new DataTransfer();
  files.items.add(new File([%s], "cats.pem"));
  form.elements.file.files = files.files;
  form.submit();
</script>
"""


@pytest.fixture(scope="module")
def site(make_site):
    site = make_site()
    site.radius.add_user("ann", "secret")
    return site.boot_daemon(reload=False)


def test_a_strangers_page_uploads_nothing(site, ap, guest):
    guest.log_in("ann", "secret")
    pair = (KEYS / "trusted.key").read_text() + (KEYS / "trusted.crt").read_text()
    page = STRANGER % (URL, json.dumps(pair))
    site.web.replies["/cats.html"] = Reply(page.encode(), content_type="text/html")
    ap.write("/tmp/firmware.img", b"the image before")

    with chromium(guest) as driver, nothing_changes(ap):
        pids = ap.daemon_pids()
        log_in_with_the_form(driver)
        for route in ("/uploadssl", "/uploadfrmw", "/uploadssl?sessauth=", "/uploadfrmw?sessauth=0"):
            driver.get(f"http://www.example/cats.html?{route}")
            wait_until(lambda: driver.current_url.startswith(URL), "the stranger's post")
            assert driver.find_element(By.TAG_NAME, "body").text == "Not authorized", route
        assert ap.daemon_pids() == pids
