"""The administration page as its user works it: by clicking and typing. Controls are named by their ids."""

import contextlib

from selenium.common.exceptions import NoAlertPresentException
from selenium.webdriver.common.by import By
from selenium.webdriver.support.select import Select

from lab import wait_until
from lab.access_point import ADMIN_PASSWORD
from lab.administrator import URL

ERROR = "Error!"
RESTART = "Please restart Router to take effect"
WAIT_AND_RESTART = "Please wait one minute, then restart Router to take effect"

# A box shows whether it is ticked, a field or list its value, anything else its text.
SHOWN = """
    const shown = (control) => ["checkbox", "radio"].includes(control.type) ? control.checked
        : control.matches("input, select, textarea") ? control.value : control.textContent.trim();
    return Object.fromEntries(arguments[0].map((id) => [id, shown(document.getElementById(id))]));
"""
READS_ENDED = """
    const urls = performance.getEntriesByType("resource").map((entry) => entry.name);
    return new Set(urls.filter((url) => url.includes("/get_"))).size;
"""
READS_AT_LOAD = 38


def log_in_with_the_form(driver):
    """As the administrator does, on the login page, with Enter."""
    driver.get(f"{URL}/login.htm")
    driver.find_element(By.NAME, "username").send_keys("admin")
    driver.find_element(By.NAME, "password").send_keys(ADMIN_PASSWORD + "\n")
    wait_until(lambda: driver.title == "Quivara", "the administration page")


class AdminPage:
    def __init__(self, driver, origin):
        self.driver = driver
        self.origin = origin

    def __getitem__(self, name):
        return self.driver.find_element(By.ID, name)

    def load(self):
        self.driver.get(f"{self.origin}/admin.htm")
        wait_until(lambda: self.driver.execute_script(READS_ENDED) == READS_AT_LOAD, "the page's reads")

    def reveal_advanced(self):
        for _ in range(7):
            self["logo"].click()

    def reach(self, name):
        """Opens the control's tab and gives the control."""
        for pane in self[name].find_elements(By.XPATH, "ancestor::*[@role='tabpanel'][@hidden]"):
            self[pane.get_attribute("aria-labelledby")].click()
        return self[name]

    def press(self, name):
        self.reach(name).click()

    def enter(self, values):
        for name, value in values.items():
            control = self.reach(name)
            if isinstance(value, bool):
                if control.is_selected() != value:
                    control.click()
            elif control.tag_name == "select":
                Select(control).select_by_value(value)
            else:
                control.clear()
                control.send_keys(str(value))

    def shown(self, *names):
        return self.driver.execute_script(SHOWN, names)

    def expect(self, values):
        """Waits for the controls to show these values."""
        with contextlib.suppress(TimeoutError):
            wait_until(lambda: self.shown(*values) == values)
        assert self.shown(*values) == values

    def alert(self):
        """Waits for an alert, closes it and gives its text."""

        def open_alert():
            with contextlib.suppress(NoAlertPresentException):
                return self.driver.switch_to.alert

        alert = wait_until(open_alert, "an alert", timeout=180)
        text = alert.text
        alert.accept()
        return text

    def save(self, button, values=None):
        """Enters the values, presses the button and gives the alert that follows."""
        self.enter(values or {})
        self.press(button)
        return self.alert()

    @property
    def busy(self):
        return self["busy"].is_displayed()

    def console_errors(self):
        """The errors since the last call."""
        return [entry["message"] for entry in self.driver.get_log("browser") if entry["level"] == "SEVERE"]

    def leave_vanished_daemon(self):
        """Leaves the page. The browser itself reports each request that found the daemon gone, but nothing else."""
        self.driver.get("about:blank")
        assert [error for error in self.console_errors() if "net::ERR_" not in error] == []
