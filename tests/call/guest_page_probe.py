#!/usr/bin/python3
"""Opens the guest page in headless Chromium with fake camera and
microphone, joins with the password of the link's fragment and prints the
page's status line once it settles (or after the time limit).

With a Y4M, a WAV and a folder, the fake devices play the files and the
page stays in the call, reporting into the folder:
  stats.json      once the page's getStats shows the return picture and
                  sound decoded (codecs, framesDecoded, totalSamplesReceived);
  chat-sent       after a line was sent through the page's chat;
  chat-seen.json  once a host line with "<b>" shows in the page (its text
                  and the number of bold elements in the chat);
  peak.json       after "tone" appears: the return sound's loudest
                  frequency (an AnalyserNode), once near 1 kHz or at the
                  time limit;
  left            after "hangup" appears and the page hung up.
It ends once "hold" appears (or the time limit passes again).

    /usr/bin/python3 tests/call/guest_page_probe.py URL SPKI_PIN [seconds [Y4M WAV FOLDER]]"""
import json
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import chromium_start  # noqa: E402

STATS = """
const done = arguments[arguments.length - 1];
window.brvCallStats().then((reports) => {
  const byId = {};
  for (const r of reports) byId[r.id] = r;
  const out = {};
  for (const r of reports) {
    if (r.type !== "inbound-rtp") continue;
    const codec = byId[r.codecId] || {};
    out[r.kind] = {codec: codec.mimeType || "", framesDecoded: r.framesDecoded || 0,
                   totalSamplesReceived: r.totalSamplesReceived || 0};
  }
  done(out);
}).catch((e) => done({error: String(e)}));
"""

PEAK = """
const done = arguments[arguments.length - 1];
(async () => {
  if (!window.brvAnalyser) {
    const tracks = document.getElementById("returnVideo").srcObject.getAudioTracks();
    const context = new AudioContext();
    await context.resume();
    const source = context.createMediaStreamSource(new MediaStream(tracks));
    const analyser = context.createAnalyser();
    analyser.fftSize = 8192;
    source.connect(analyser);
    window.brvAnalyser = analyser;
    window.brvAudioContext = context;
  }
  const analyser = window.brvAnalyser;
  const data = new Float32Array(analyser.frequencyBinCount);
  analyser.getFloatFrequencyData(data);
  let best = 1;
  for (let i = 2; i < data.length; ++i) if (data[i] > data[best]) best = i;
  let level = null;
  for (const r of await window.brvCallStats())
    if (r.type === "inbound-rtp" && r.kind === "audio") level = r.audioLevel;
  done({hz: best * window.brvAudioContext.sampleRate / analyser.fftSize, db: data[best], level: level,
        state: window.brvAudioContext.state});
})().catch((e) => done({error: String(e)}));
"""


def write(folder, name, value=""):
    path = os.path.join(folder, name)
    with open(path + ".part", "w") as f:
        f.write(value if isinstance(value, str) else json.dumps(value))
    os.replace(path + ".part", path)


def until(test, limit, step=0.3):
    end = time.time() + limit
    value = test()
    while not value and time.time() < end:
        time.sleep(step)
        value = test()
    return value


def in_call(driver, folder, limit):
    def stats():
        s = driver.execute_async_script(STATS)
        video, audio = s.get("video", {}), s.get("audio", {})
        good = video.get("framesDecoded", 0) > 0 and audio.get("totalSamplesReceived", 0) > 0
        return s if good else None
    write(folder, "stats.json", until(stats, limit) or driver.execute_async_script(STATS))

    driver.find_element("id", "chatText").send_keys("Hello from the page")
    driver.find_element("css selector", "#chatForm button").click()
    write(folder, "chat-sent")

    def host_line():
        texts = [e.text for e in driver.find_elements("css selector", "#chatLines li")]
        line = next((t for t in texts if "<b>" in t), None)
        bold = len(driver.find_elements("css selector", "#chatLines b"))
        return {"text": line, "bold": bold} if line else None
    write(folder, "chat-seen.json", until(host_line, limit) or {"text": None})

    until(lambda: os.path.exists(os.path.join(folder, "tone")), limit)
    seen = {}

    def tone():
        seen.update(driver.execute_async_script(PEAK))
        return abs(seen.get("hz", 0) - 1000) <= 50
    until(tone, limit, 0.5)
    write(folder, "peak.json", seen)

    until(lambda: os.path.exists(os.path.join(folder, "hangup")), limit)
    driver.find_element("id", "hangupButton").click()
    write(folder, "left", driver.find_element("id", "status").text)
    until(lambda: os.path.exists(os.path.join(folder, "hold")), limit)


def main():
    if len(sys.argv) < 3:
        print("usage: tests/call/guest_page_probe.py URL PIN [seconds] [Y4M WAV FOLDER]", file=sys.stderr)
        sys.exit(2)
    url, pin = sys.argv[1], sys.argv[2]
    limit = float(sys.argv[3]) if len(sys.argv) > 3 else 60
    media = sys.argv[4:7] if len(sys.argv) > 6 else None
    flags = ["--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
             "--use-fake-device-for-media-stream", "--use-fake-ui-for-media-stream",
             "--autoplay-policy=no-user-gesture-required",
             "--ignore-certificate-errors-spki-list=" + pin,
             "--allow-loopback-in-peer-connection"]
    if media:
        flags += ["--use-file-for-fake-video-capture=" + media[0], "--use-file-for-fake-audio-capture=" + media[1]]
    try:
        driver = chromium_start.start(flags)
    except chromium_start.DidNotStart as error:
        print("FAIL", error)
        sys.exit(1)
    try:
        driver.set_page_load_timeout(limit)
        driver.set_script_timeout(30)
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
        print("status=" + status, flush=True)
        if media:
            in_call(driver, media[2], limit)
            print("final=" + driver.find_element("id", "status").text)
    finally:
        driver.quit()


if __name__ == "__main__":
    main()
