#!/usr/bin/python3
"""Opens the guest page in headless Chromium with fake camera and
microphone, joins with the password of the link's fragment and prints the
page's status line once it settles (or after the time limit).

    /usr/bin/python3 tests/call/guest_page_probe.py URL SPKI_PIN [seconds]"""
import sys
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service


def main():
    url, pin = sys.argv[1], sys.argv[2]
    limit = float(sys.argv[3]) if len(sys.argv) > 3 else 60
    options = webdriver.ChromeOptions()
    for flag in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                 "--use-fake-device-for-media-stream", "--use-fake-ui-for-media-stream",
                 "--ignore-certificate-errors-spki-list=" + pin,
                 "--allow-loopback-in-peer-connection"):
        options.add_argument(flag)
    options.binary_location = "/usr/bin/chromium"
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    try:
        driver.set_page_load_timeout(limit)
        driver.get(url)
        driver.find_element("id", "name").send_keys("Probe")
        password = driver.find_element("id", "password").get_attribute("value")
        driver.find_element("id", "joinButton").click()
        end = time.time() + limit
        status = ""
        while time.time() < end:
            status = driver.find_element("id", "status").text
            if status and status != "Not connected" and not status.endswith("…"):
                break
            time.sleep(0.2)
        print("password=" + password)
        print("status=" + status)
    finally:
        driver.quit()


if __name__ == "__main__":
    main()
