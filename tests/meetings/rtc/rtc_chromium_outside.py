#!/usr/bin/env python3
"""Our peer connections against headless Chromium's: a canvas stream of
colour 0x3366CC goes from Chromium to brv-rtc-echo, which sends the VP8
packets back under its own SSRC; Chromium decodes them and its video shows
the colour. Text on a data channel opened by Chromium comes back echoed.

Usage: rtc_chromium_outside.py BUILD_DIR
Runs itself again in a network namespace with only lo up (unshare -rn), so
both ends offer nothing but 127.0.0.1; exit 77 (skipped) when namespaces
are not available or Chromium, its driver or Selenium are not installed, 1
when an installed Chromium does not start. Debian's Python (/usr/bin/python3)
holds Selenium."""
import json
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "tools"))
import chromium_start  # noqa: E402
from outside_kit import build_argument, check, wait_for  # noqa: E402

PAGE_OFFER = r"""
const done = arguments[arguments.length - 1];
window.texts = [];
const canvas = document.createElement('canvas');
canvas.width = 320; canvas.height = 240;
const g = canvas.getContext('2d');
let n = 0;
setInterval(() => {
  g.fillStyle = '#3366CC'; g.fillRect(0, 0, 320, 240);
  g.fillStyle = (n++ % 2) ? '#3366CC' : '#3366CB'; g.fillRect(0, 0, 4, 4);  // a changing picture
}, 33);
const stream = canvas.captureStream(30);
const pc = new RTCPeerConnection();
window.pc = pc;
pc.addTransceiver(stream.getVideoTracks()[0], {direction: 'sendrecv', streams: [stream]});
const dc = pc.createDataChannel('chat');
dc.onopen = () => dc.send('hello from chromium');
dc.onmessage = e => window.texts.push(e.data);
pc.ontrack = e => {
  const v = document.createElement('video');
  v.muted = true; v.autoplay = true; v.playsInline = true;
  v.srcObject = new MediaStream([e.track]);
  document.body.appendChild(v);
  window.remoteVideo = v;
  v.play().catch(() => {});
};
(async () => {
  await pc.setLocalDescription(await pc.createOffer());
  await new Promise(r => {
    if (pc.iceGatheringState === 'complete') r();
    pc.onicegatheringstatechange = () => { if (pc.iceGatheringState === 'complete') r(); };
    setTimeout(r, 5000);
  });
  done(pc.localDescription.sdp);
})();
"""

PAGE_ANSWER = r"""
const done = arguments[arguments.length - 1];
window.pc.setRemoteDescription({type: 'answer', sdp: arguments[0]}).then(() => done('ok'), e => done(String(e)));
"""

PAGE_STATE = r"""
const done = arguments[arguments.length - 1];
(async () => {
  let decoded = 0, sent = 0, inbound = null;
  const stats = await window.pc.getStats();
  stats.forEach(s => {
    if (s.type === 'inbound-rtp' && s.kind === 'video') {
      decoded = s.framesDecoded || 0;
      inbound = {packets: s.packetsReceived, plis: s.pliCount, nacks: s.nackCount, keyFrames: s.keyFramesDecoded};
    }
    if (s.type === 'outbound-rtp' && s.kind === 'video') sent = s.packetsSent || 0;
  });
  let centre = null;
  const v = window.remoteVideo;
  if (v && v.videoWidth > 0) {
    const c = document.createElement('canvas');
    c.width = v.videoWidth; c.height = v.videoHeight;
    const g = c.getContext('2d');
    g.drawImage(v, 0, 0);
    centre = Array.from(g.getImageData(c.width >> 1, c.height >> 1, 1, 1).data.slice(0, 3));
  }
  done({state: window.pc.connectionState, decoded, sent, inbound, centre, texts: window.texts,
        video: !!window.remoteVideo});
})();
"""


def in_namespace(argv):
    if os.environ.get("BRV_RTC_NETNS"):
        return None
    if subprocess.run(["unshare", "-rn", "true"], capture_output=True).returncode != 0:
        print("skipped: user and network namespaces are not available (unshare -rn failed)")
        return 77
    env = dict(os.environ, BRV_RTC_NETNS="1")
    return subprocess.run(["unshare", "-rn", "sh", "-c", 'ip link set lo up && exec "$0" "$@"',
                           "/usr/bin/python3", os.path.abspath(__file__)] + argv[1:], env=env).returncode


def main():
    rc = in_namespace(sys.argv)
    if rc is not None:
        return rc
    build = build_argument("brv-rtc-echo")
    echo_bin = os.path.join(build, "brv-rtc-echo")
    lacking = chromium_start.missing()
    if lacking:
        print("skipped:", lacking)
        return 77
    try:
        driver = chromium_start.start((
            "--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
            "--allow-loopback-in-peer-connection",
            "--disable-features=WebRtcHideLocalIpsWithMdns", "--autoplay-policy=no-user-gesture-required"))
    except chromium_start.DidNotStart as error:
        print("FAIL", error)
        return 1
    echo = None
    ok = True
    try:
        driver.set_script_timeout(30)
        driver.get("about:blank")
        offer = driver.execute_async_script(PAGE_OFFER)
        candidates = [l for l in offer.splitlines() if l.startswith("a=candidate")]
        ok &= check("Chromium offers loopback candidates only (%d)" % len(candidates),
                    all(" 127.0.0.1 " in l or " ::1 " in l for l in candidates), candidates[:3])
        echo = subprocess.Popen([echo_bin, "--bind", "127.0.0.1"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                text=True)
        echo.stdin.write(json.dumps({"sdp": offer}) + "\n")
        echo.stdin.flush()
        answer = json.loads(echo.stdout.readline())["sdp"]
        result = driver.execute_async_script(PAGE_ANSWER, answer)
        ok &= check("Chromium takes our answer", result == "ok", result)
        state = {}

        def good():
            state.update(driver.execute_async_script(PAGE_STATE))
            c = state.get("centre")
            return (state.get("decoded", 0) > 10 and c is not None and
                    all(abs(a - b) <= 12 for a, b in zip(c, (51, 102, 204))) and
                    "echo: hello from chromium" in state.get("texts", []))

        wait_for(good, 60, 0.5)
        ok &= check("connection", state.get("state") == "connected", state.get("state"))
        ok &= check("Chromium decodes the VP8 we send back", state.get("decoded", 0) > 10, state)
        ok &= check("the picture's centre is 51,102,204 (+-12)", state.get("centre") is not None and
                    all(abs(a - b) <= 12 for a, b in zip(state["centre"], (51, 102, 204))), state.get("centre"))
        ok &= check("data-channel text comes back", "echo: hello from chromium" in state.get("texts", []),
                    state.get("texts"))
    finally:
        if echo:
            echo.stdin.close()  # ends the echo; it prints its counters
            try:
                tail = echo.stdout.read()
                echo.wait(10)
                print("echo:", tail.strip())
            except Exception:
                echo.kill()  # by its own process id
        driver.quit()
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
