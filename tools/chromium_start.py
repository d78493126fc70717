"""Headless Chromium through chromedriver, for the checks that drive a page.

tools/install-deps.sh installs Chromium, its driver and Selenium: a machine
without one of them lacks it (missing() names it, and the check skips), but
where they are installed and Chromium does not start, that is a fault the
check is there to find. start() (a webdriver session) and run() (one
headless run of Chromium itself: a page's DOM, a screenshot) try three
times, since a start now and then fails on a loaded machine, then raise
DidNotStart with the last error. Every check that drives a browser starts
it here."""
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


def missing_browser():
    """Whether Chromium itself is not installed here (what run() needs), or
    None."""
    return "chromium is not installed" if shutil.which("chromium") is None else None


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


def run(arguments, timeout=180, cwd=None):
    """One run of Chromium itself with `arguments` (the caller's --headless
    and the rest; --no-sandbox is added where this runs as root, whose
    sandbox Chromium refuses): its completed process once it ran to its end
    with status 0. What it printed or wrote is the caller's to judge."""
    command = ["chromium"] + list(arguments)
    if os.geteuid() == 0 and "--no-sandbox" not in command:
        command.insert(1, "--no-sandbox")
    failure = ""
    for _ in range(ATTEMPTS):
        try:
            done = subprocess.run(command, capture_output=True, text=True, errors="replace",
                                  timeout=timeout, cwd=cwd)
        except subprocess.TimeoutExpired:
            failure = "no end in %d s" % timeout
            continue
        if done.returncode == 0:
            return done
        lines = [line for line in done.stderr.strip().splitlines() if line.strip()]
        failure = "status %d: %s" % (done.returncode, lines[-1] if lines else "(it printed nothing)")
    raise DidNotStart("Chromium did not run (%d tries, installed by tools/install-deps.sh): %s"
                      % (ATTEMPTS, failure))


if __name__ == "__main__":
    import sys

    print("tools/chromium_start.py is a module of the checks that drive a page, imported by them: it is no "
          "program to run", file=sys.stderr)
    sys.exit(2)
