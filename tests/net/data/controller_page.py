#!/usr/bin/env python3
"""Drives the web controller page in headless Chromium: the page lists the
production's inputs, and its Cut button changes the tally.

Usage: controller_page.py BASE_URL   (for example http://127.0.0.1:8088)
Exit status 0 on success; 77 when Chromium, its driver or Selenium is not
installed; 1 on a failure, an installed Chromium that does not start among
them."""
import os
import sys
import time
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tools"))
import chromium_start  # noqa: E402


def tally(base):
    with urllib.request.urlopen(base + "/tallyupdate", timeout=5) as reply:
        return reply.read().decode()


def listed_titles(driver):
    """The titles of the input buttons the page shows now."""
    return driver.execute_script(
        "return Array.from(document.querySelectorAll('#inputs .input'))"
        ".map(b => { const t = b.querySelector('.title'); return t ? t.textContent : ''; });")


# Generous: each wait ends as soon as what it waits for is there, and a
# machine with every core busy can take many seconds to draw a page.
def wait(what, seconds=60.0):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = what()
        if value:
            return value
        time.sleep(0.05)
    return what()


def main():
    if len(sys.argv) != 2:
        print("usage: tests/net/data/controller_page.py BASE_URL   (for example http://127.0.0.1:8088)", file=sys.stderr)
        sys.exit(2)
    base = sys.argv[1].rstrip("/")
    lacking = chromium_start.missing()
    if lacking:
        print(lacking)
        return 77
    from selenium.webdriver.common.by import By

    try:
        driver = chromium_start.start(("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage"))
    except chromium_start.DidNotStart as error:
        print(error)
        return 1
    try:
        driver.get(base + "/")
        # The page redraws its buttons whenever the state comes in, so their
        # titles are read in one go inside the page, never from elements
        # found a moment before (which a redraw replaces).
        titles = wait(lambda: listed_titles(driver) if len(listed_titles(driver)) >= 2 else None, 60) or []
        if len(titles) < 2:
            print("the page lists", len(titles), "inputs")
            return 1
        print("inputs:", titles)
        before = wait(lambda: tally(base))
        driver.find_element(By.ID, "cut").click()
        after = wait(lambda: tally(base) != before and tally(base))
        if not after or after == before:
            print("tally stayed", before, "status:", driver.find_element(By.ID, "status").text)
            return 1
        print("tally", before, "->", after)
        # The page shows the new tally on its buttons too.
        if not wait(lambda: driver.find_elements(By.CSS_SELECTOR, "#inputs .input.tally-1")):
            print("no input is shown on air")
            return 1
        return 0
    finally:
        driver.quit()


if __name__ == "__main__":
    sys.exit(main())
