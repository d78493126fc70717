"""Headless Chromium through chromedriver, for the checks that drive a page.

tools/install-deps.sh installs Chromium, its driver and Selenium: a machine
without one of them lacks it (missing() names it, and the check skips), but
where they are installed and Chromium does not start, that is a fault the
check is there to find. start() tries three times, since a start now and
then fails on a loaded machine, then raises DidNotStart with the last error."""
import os
import shutil
import subprocess

DRIVER = "/usr/bin/chromedriver"
ATTEMPTS = 3


class DidNotStart(Exception):
    pass


def missing(python=None):
    """What of Chromium's is not installed here, or None; Selenium is looked
    for in this Python, or in the `python` given (the one a page script is
    to run in)."""
    if python is None:
        try:
            import selenium  # noqa: F401
        except ImportError:
            return "python3-selenium is not installed"
    elif subprocess.run([python, "-c", "import selenium"], capture_output=True).returncode != 0:
        return "python3-selenium is not installed (for %s)" % python
    if not os.access(DRIVER, os.X_OK):
        return "chromium-driver is not installed (no %s)" % DRIVER
    if shutil.which("chromium") is None:
        return "chromium is not installed"
    return None


def start(arguments):
    """A webdriver session of a Chromium started with `arguments`."""
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service

    options = webdriver.ChromeOptions()
    for argument in arguments:
        options.add_argument(argument)
    failure = ""
    for _ in range(ATTEMPTS):
        try:
            return webdriver.Chrome(service=Service(DRIVER), options=options)
        except Exception as error:  # selenium's errors and the driver's own
            failure = (str(error).strip().splitlines() or [type(error).__name__])[0]
    raise DidNotStart("Chromium did not start (%d tries, installed by tools/install-deps.sh): %s"
                      % (ATTEMPTS, failure))


if __name__ == "__main__":
    import sys

    print("tools/chromium_start.py is a module of the checks that drive a page, imported by them: it is no "
          "program to run", file=sys.stderr)
    sys.exit(2)
