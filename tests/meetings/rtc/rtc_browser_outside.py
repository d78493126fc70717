#!/usr/bin/env python3
"""The media engine against headless Chromium: Chromium's fake camera and
microphone play a solid 0x3366CC Y4M and a 440 Hz WAV to brv-media-peer,
whose receivers write them into a Y4M and a WAV dump; brv-media-peer sends
a solid 0xCC6633 picture and a tone back, which Chromium decodes (its
getStats and a canvas drawn from its video element tell). Three calls: VP8,
H.264, and VP8 again with every tenth video packet lost each way, where
Chromium's NACKs and our repairs must both grow.

Usage: rtc_browser_outside.py BUILD_DIR
Runs itself again in a network namespace with only lo up (unshare -rn), so
both ends offer nothing but 127.0.0.1; exit 77 (skipped) when namespaces
are not available or Chromium, its driver or Selenium are not installed, 1
when an installed Chromium does not start. Debian's Python (/usr/bin/python3)
holds Selenium."""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "tools"))
import chromium_start  # noqa: E402
from outside_kit import build_argument, check, wait_for  # noqa: E402

SENT_RGB = (51, 102, 204)   # what Chromium's camera plays
BACK_RGB = (204, 102, 51)   # what brv-media-peer sends back
TOLERANCE = 12

PAGE_OFFER = r"""
const done = arguments[arguments.length - 1];
(async () => {
  try {
    if (window.pc) window.pc.close();
    if (window.remoteVideo) window.remoteVideo.remove();
    window.remoteVideo = null;
    const stream = await navigator.mediaDevices.getUserMedia({video: {width: 320, height: 240}, audio: true});
    const pc = new RTCPeerConnection();
    window.pc = pc;
    for (const t of stream.getTracks()) pc.addTransceiver(t, {direction: 'sendrecv', streams: [stream]});
    pc.ontrack = e => {
      if (e.track.kind !== 'video') return;
      const v = document.createElement('video');
      v.muted = true; v.autoplay = true; v.playsInline = true;
      v.srcObject = new MediaStream([e.track]);
      document.body.appendChild(v);
      window.remoteVideo = v;
      v.play().catch(() => {});
    };
    await pc.setLocalDescription(await pc.createOffer());
    await new Promise(r => {
      if (pc.iceGatheringState === 'complete') r();
      pc.onicegatheringstatechange = () => { if (pc.iceGatheringState === 'complete') r(); };
      setTimeout(r, 5000);
    });
    done(pc.localDescription.sdp);
  } catch (e) {
    done('error: ' + e);
  }
})();
"""

PAGE_ANSWER = r"""
const done = arguments[arguments.length - 1];
window.pc.setRemoteDescription({type: 'answer', sdp: arguments[0]}).then(() => done('ok'), e => done(String(e)));
"""

PAGE_STATE = r"""
const done = arguments[arguments.length - 1];
(async () => {
  const out = {state: window.pc.connectionState, decoded: 0, nacks: 0, codec: '', packets: 0, lost: 0, rtx: 0,
               sentPackets: 0, nacksIn: 0, retransmitted: 0, centre: null};
  const stats = await window.pc.getStats();
  const codecs = {};
  stats.forEach(s => { if (s.type === 'codec') codecs[s.id] = s.mimeType; });
  stats.forEach(s => {
    if (s.type === 'inbound-rtp' && s.kind === 'video') {
      out.decoded = s.framesDecoded || 0;
      out.nacks = s.nackCount || 0;
      out.packets = s.packetsReceived || 0;
      out.lost = s.packetsLost || 0;
      out.codec = codecs[s.codecId] || '';
      out.rtx = s.retransmittedPacketsReceived || 0;
      out.rtxSsrc = s.rtxSsrc || 0;
    }
    if (s.type === 'outbound-rtp' && s.kind === 'video') {
      out.sentPackets = s.packetsSent || 0;
      out.nacksIn = s.nackCount || 0;
      out.retransmitted = s.retransmittedPacketsSent || 0;
    }
  });
  const v = window.remoteVideo;
  if (v && v.videoWidth > 0) {
    const c = document.createElement('canvas');
    c.width = v.videoWidth; c.height = v.videoHeight;
    const g = c.getContext('2d');
    g.drawImage(v, 0, 0);
    out.centre = Array.from(g.getImageData(c.width >> 1, c.height >> 1, 1, 1).data.slice(0, 3));
  }
  done(out);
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


def yuv_to_rgb(y, u, v):
    """BT.601 limited range, as FFmpeg converts by default."""
    c, d, e = y - 16, u - 128, v - 128
    clamp = lambda x: max(0, min(255, round(x)))  # noqa: E731
    return (clamp(1.164 * c + 1.596 * e), clamp(1.164 * c - 0.392 * d - 0.813 * e), clamp(1.164 * c + 2.017 * d))


def y4m_last_centre(path):
    """The centre pixel of the last whole picture of a 4:2:0 Y4M file."""
    if not os.path.exists(path):
        return None, 0
    with open(path, "rb") as f:
        data = f.read()
    if b"\n" not in data:
        return None, 0
    header_end = data.index(b"\n")
    header = data[:header_end].decode()
    w = int(re.search(r" W(\d+)", header).group(1))
    h = int(re.search(r" H(\d+)", header).group(1))
    cw, ch = (w + 1) // 2, (h + 1) // 2
    step = len(b"FRAME\n") + w * h + 2 * cw * ch
    count = (len(data) - header_end - 1) // step
    if count == 0:
        return None, 0
    base = header_end + 1 + (count - 1) * step + len(b"FRAME\n")
    y = data[base + (h // 2) * w + w // 2]
    u = data[base + w * h + (h // 4) * cw + w // 4]
    v = data[base + w * h + cw * ch + (h // 4) * cw + w // 4]
    return yuv_to_rgb(y, u, v), count


def near(rgb, want):
    return rgb is not None and all(abs(a - b) <= TOLERANCE for a, b in zip(rgb, want))


def sox_frequency(path):
    """The tone's frequency in the left channel: the median of the spectrum's
    peak over one-second windows. A count of zero crossings over the whole
    file would move with every gap a loaded machine leaves in the dump."""
    raw = subprocess.run(["sox", path, "-t", "raw", "-e", "signed", "-b", "16", "-r", "48000", "-", "remix", "1"],
                         capture_output=True).stdout
    try:
        import numpy
    except ImportError:
        out = subprocess.run(["sox", path, "-n", "remix", "1", "stat"], capture_output=True, text=True).stderr
        m = re.search(r"Rough\s+frequency:\s+(-?\d+)", out)
        return int(m.group(1)) if m else None
    samples = numpy.frombuffer(raw, dtype="<i2").astype(numpy.float64)
    rate, peaks = 48000, []
    window = numpy.hanning(rate)
    for start in range(0, len(samples) - rate + 1, rate):
        part = samples[start:start + rate]
        if numpy.abs(part).max() < 100:
            continue  # silence
        spectrum = numpy.abs(numpy.fft.rfft(part * window))
        peaks.append(float(numpy.argmax(spectrum[20:]) + 20))  # 1 Hz bins; skip the lowest
    return int(round(float(numpy.median(peaks)))) if peaks else None


class Peer:
    """brv-media-peer answering one offer; `stats()` asks for its counters."""

    def __init__(self, build, args):
        self.proc = subprocess.Popen([os.path.join(build, "brv-media-peer"), "--bind", "127.0.0.1"] + args,
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)

    def answer(self, offer):
        self.proc.stdin.write(json.dumps({"sdp": offer}) + "\n")
        self.proc.stdin.flush()
        return json.loads(self.proc.stdout.readline())["sdp"]

    def stats(self):
        self.proc.stdin.write("stats\n")
        self.proc.stdin.flush()
        return json.loads(self.proc.stdout.readline())

    def finish(self):
        """Closes its input: it writes its dumps and a last counter line."""
        try:
            self.proc.stdin.close()
            last = self.proc.stdout.read().strip().splitlines()
            self.proc.wait(30)
            return json.loads(last[-1]) if last else {}
        except Exception:
            self.proc.kill()  # by its own process id
            self.proc.wait()
            return {}


def call(driver, build, tmp, codec, loss):
    name = "%s%s" % (codec.lower(), "-loss" if loss else "")
    y4m, wav = os.path.join(tmp, name + ".y4m"), os.path.join(tmp, name + ".wav")
    args = ["--y4m", y4m, "--wav", wav, "--colour", "CC6633", "--tone", "880"]
    if codec == "H264":
        args.append("--h264")
    if loss:
        args += ["--loss", str(loss)]
    ok = True
    offer = driver.execute_async_script(PAGE_OFFER)
    if not check("%s: Chromium makes an offer with its camera and microphone" % name,
                 not offer.startswith("error"), offer[:200] if offer.startswith("error") else ""):
        return False
    candidates = [line for line in offer.splitlines() if line.startswith("a=candidate")]
    ok &= check("%s: Chromium offers loopback candidates only (%d)" % (name, len(candidates)),
                all(" 127.0.0.1 " in line or " ::1 " in line for line in candidates), candidates[:3])
    peer = Peer(build, args)
    page, ours = {}, {}
    try:
        answer = peer.answer(offer)
        result = driver.execute_async_script(PAGE_ANSWER, answer)
        ok &= check("%s: Chromium takes our answer" % name, result == "ok", result)

        def good():
            page.update(driver.execute_async_script(PAGE_STATE))
            ours.update(peer.stats())
            done = (page["decoded"] > 20 and near(page["centre"], BACK_RGB) and ours["videoFrames"] > 20 and
                    ours["audioFrames"] > 48000)
            if loss:
                done = done and page["rtx"] > 0 and ours["recovered"] > 0 and page["nacksIn"] > 0
            return done

        wait_for(good, 90, 0.5)
    finally:
        last = peer.finish()
    ours.update(last)
    print("%s: Chromium %s" % (name, page))
    print("%s: brv-media-peer %s" % (name, ours))
    ok &= check("%s: connected" % name, page.get("state") == "connected", page.get("state"))
    ok &= check("%s: Chromium decodes our %s (framesDecoded %d)" % (name, codec, page.get("decoded", 0)),
                page.get("decoded", 0) > 0 and page.get("codec", "").lower() == "video/" + codec.lower(),
                page.get("codec"))
    ok &= check("%s: Chromium's picture centre is %s (+-%d)" % (name, BACK_RGB, TOLERANCE),
                near(page.get("centre"), BACK_RGB), page.get("centre"))
    centre, frames = y4m_last_centre(y4m)
    ok &= check("%s: our Y4M dump holds Chromium's %s pictures, centre %s (+-%d)" %
                (name, codec, SENT_RGB, TOLERANCE),
                frames > 0 and near(centre, SENT_RGB) and ours.get("videoCodec") == codec.lower(),
                (centre, frames, ours.get("videoCodec")))
    frequency = sox_frequency(wav) if os.path.exists(wav) else None
    ok &= check("%s: our WAV dump is 440 +-5 Hz" % name, frequency is not None and abs(frequency - 440) <= 5,
                frequency)
    if loss:
        ok &= check("%s: our lost packets are asked for again (Chromium's nackCount %d)" %
                    (name, page.get("nacks", 0)),
                    page.get("nacks", 0) > 0 and ours.get("droppedOut", 0) > 0, ours.get("droppedOut"))
        ok &= check("%s: our repairs reach Chromium on the RTX stream (%d packets)" % (name, page.get("rtx", 0)),
                    page.get("rtx", 0) > 0, page.get("rtxSsrc"))
        ok &= check("%s: we ask for Chromium's lost packets and repair them (recovered %d)" %
                    (name, ours.get("recovered", 0)),
                    page.get("nacksIn", 0) > 0 and ours.get("recovered", 0) > 0 and ours.get("droppedIn", 0) > 0,
                    (page.get("nacksIn"), ours.get("nacks"), ours.get("droppedIn")))
    return ok


def main():
    rc = in_namespace(sys.argv)
    if rc is not None:
        return rc
    build = build_argument("brv-media-peer")
    lacking = chromium_start.missing()
    if lacking:
        print("skipped:", lacking)
        return 77
    if shutil.which("sox") is None:
        print("skipped: sox is not installed")
        return 77
    tmp = tempfile.mkdtemp(prefix="brv_rtc_browser_")
    y4m_in, wav_in = os.path.join(tmp, "solid.y4m"), os.path.join(tmp, "440.wav")
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "color=c=0x3366CC:s=320x240:r=30",
                    "-t", "1", "-pix_fmt", "yuv420p", y4m_in], check=True)
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000",
                    "-af", "volume=4", "-t", "2", "-ac", "2", wav_in], check=True)
    try:
        driver = chromium_start.start((
            "--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
            "--use-fake-device-for-media-stream", "--use-fake-ui-for-media-stream",
            "--use-file-for-fake-video-capture=" + y4m_in, "--use-file-for-fake-audio-capture=" + wav_in,
            "--allow-loopback-in-peer-connection", "--disable-features=WebRtcHideLocalIpsWithMdns",
            "--autoplay-policy=no-user-gesture-required"))
    except chromium_start.DidNotStart as error:
        print("FAIL", error)
        shutil.rmtree(tmp, ignore_errors=True)
        return 1
    ok = True
    try:
        driver.set_script_timeout(30)
        # A page on a loopback address is a secure context: getUserMedia
        # works there. The server answers from the same namespace.
        server = subprocess.Popen(["/usr/bin/python3", "-u", "-m", "http.server", "--bind", "127.0.0.1", "0"],
                                  cwd=tmp, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        try:
            port = int(re.search(r"port (\d+)", server.stdout.readline()).group(1))
            driver.get("http://127.0.0.1:%d/" % port)
            for codec, loss in (("VP8", 0), ("H264", 0), ("VP8", 10)):
                ok &= call(driver, build, tmp, codec, loss)
        finally:
            server.kill()  # by its own process id
            server.wait()
    finally:
        driver.quit()
        shutil.rmtree(tmp, ignore_errors=True)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
