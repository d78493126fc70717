#!/usr/bin/env python3
"""The media engine against a python3-aiortc peer: aiortc sends a solid
0x3366CC picture and a 440 Hz tone to brv-media-peer, whose receivers write
them into a Y4M and a WAV file; brv-media-peer sends a solid 0xCC6633
picture (VP8) and an 880 Hz tone (Opus) back, which aiortc decodes.

Usage: aiortc_interop.py BUILD_DIR
Runs itself again in a network namespace with only lo up (unshare -rn);
exit 77 (skipped) when namespaces or aiortc are not available. Debian's
Python (/usr/bin/python3) holds aiortc."""
import asyncio
import json
import os
import re
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "tools"))
from outside_kit import check  # noqa: E402

SENT_RGB = (51, 102, 204)
BACK_RGB = (204, 102, 51)
TOLERANCE = 12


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
    with open(path, "rb") as f:
        data = f.read()
    header_end = data.index(b"\n")
    header = data[:header_end].decode()
    w = int(re.search(r" W(\d+)", header).group(1))
    h = int(re.search(r" H(\d+)", header).group(1))
    frame = w * h + 2 * ((w + 1) // 2) * ((h + 1) // 2)
    step = len(b"FRAME\n") + frame
    count = (len(data) - header_end - 1) // step
    if count == 0:
        return None, 0
    base = header_end + 1 + (count - 1) * step + len(b"FRAME\n")
    cw, ch = (w + 1) // 2, (h + 1) // 2
    y = data[base + (h // 2) * w + w // 2]
    u = data[base + w * h + (h // 4) * cw + w // 4]
    v = data[base + w * h + cw * ch + (h // 4) * cw + w // 4]
    return yuv_to_rgb(y, u, v), count


def near(rgb, want):
    return rgb is not None and all(abs(a - b) <= TOLERANCE for a, b in zip(rgb, want))


def sox_frequency(path):
    # stat reads the channels as one interleaved signal: measure the left.
    out = subprocess.run(["sox", path, "-n", "remix", "1", "stat"], capture_output=True, text=True).stderr
    m = re.search(r"Rough\s+frequency:\s+(-?\d+)", out)
    return int(m.group(1)) if m else None


async def run(build, tmp):
    import aioice.ice
    from aiortc import RTCPeerConnection, RTCSessionDescription
    from paced_tracks import LoopedAudio, LoopedVideo

    # aioice leaves the loopback addresses out of its host candidates; in
    # the namespace they are the only ones.
    aioice.ice.get_host_addresses = lambda use_ipv4, use_ipv6: ["127.0.0.1"] if use_ipv4 else []

    y4m_in, wav_in = os.path.join(tmp, "solid.y4m"), os.path.join(tmp, "440.wav")
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "color=c=0x3366CC:s=320x240:r=30",
                    "-t", "2", "-pix_fmt", "yuv420p", y4m_in], check=True)
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000",
                    "-t", "2", "-ac", "2", wav_in], check=True)
    video_track, audio_track = LoopedVideo(y4m_in), LoopedAudio(wav_in)

    pc = RTCPeerConnection()
    pc.addTrack(video_track)
    pc.addTrack(audio_track)
    got = {"video": [], "audio": [], "audio_samples": []}

    async def consume(track):
        while True:
            try:
                frame = await track.recv()
            except Exception:
                return
            if track.kind == "video":
                rgb = frame.to_ndarray(format="rgb24")
                h, w = rgb.shape[:2]
                got["video"].append(tuple(int(x) for x in rgb[h // 2][w // 2]))
            else:
                arr = frame.to_ndarray()
                got["audio"].append(frame.samples)
                channels = len(frame.layout.channels)
                got["audio_samples"].extend(int(x) for x in arr[0][::channels])

    tasks = []
    pc.on("track", lambda track: tasks.append(asyncio.ensure_future(consume(track))))
    await pc.setLocalDescription(await pc.createOffer())

    y4m_out, wav_out = os.path.join(tmp, "ours.y4m"), os.path.join(tmp, "ours.wav")
    peer = subprocess.Popen([os.path.join(build, "brv-media-peer"), "--bind", "127.0.0.1", "--y4m", y4m_out,
                             "--wav", wav_out, "--colour", "CC6633", "--tone", "880"],
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    ok = True
    try:
        peer.stdin.write(json.dumps({"sdp": pc.localDescription.sdp}) + "\n")
        peer.stdin.flush()
        answer = json.loads(await asyncio.get_event_loop().run_in_executor(None, peer.stdout.readline))
        await pc.setRemoteDescription(RTCSessionDescription(sdp=answer["sdp"], type="answer"))

        def y4m_frames():
            try:
                return y4m_last_centre(y4m_out)[1]
            except (OSError, ValueError, AttributeError):
                return 0

        end = time.time() + 120
        while time.time() < end and (len(got["video"]) < 60 or sum(got["audio"]) < 48000 * 2
                                     or y4m_frames() < 60):
            await asyncio.sleep(0.2)
        await asyncio.sleep(1.0)
    finally:
        peer.stdin.close()
        stats = json.loads(await asyncio.get_event_loop().run_in_executor(None, peer.stdout.readline) or "{}")
        peer.wait(timeout=60)
        await pc.close()
        video_track.stop()
        audio_track.stop()
        for t in tasks:
            t.cancel()
    print("brv-media-peer:", stats)

    rgb, frames = y4m_last_centre(y4m_out) if os.path.exists(y4m_out) else (None, 0)
    ok &= check("our Y4M dump holds aiortc's pictures", frames >= 30, frames)
    ok &= check("our dump's centre is 51,102,204", near(rgb, SENT_RGB), rgb)
    freq = sox_frequency(wav_out) if os.path.exists(wav_out) else None
    ok &= check("our WAV is 440 Hz", freq is not None and abs(freq - 440) <= 5, freq)
    ok &= check("aiortc decodes our VP8", len(got["video"]) >= 30, len(got["video"]))
    last = got["video"][-1] if got["video"] else None
    ok &= check("aiortc's picture is our 204,102,51", near(last, BACK_RGB), last)
    samples = got["audio_samples"][-48000:]
    crossings = sum(1 for a, b in zip(samples, samples[1:]) if a < 0 <= b)
    hz = crossings * 48000 / len(samples) if samples else 0
    ok &= check("aiortc decodes our Opus at 880 Hz", abs(hz - 880) <= 10, round(hz, 1))
    ok &= check("the connection was up", stats.get("state") == "connected", stats.get("state"))
    return ok


def main():
    if len(sys.argv) != 2 or not os.path.isdir(sys.argv[1]):
        print("usage: tests/meetings/media/aiortc_interop.py BUILD_DIR", file=sys.stderr)
        sys.exit(2)
    rc = in_namespace(sys.argv)
    if rc is not None:
        return rc
    try:
        import aiortc  # noqa: F401
    except ImportError:
        print("skipped: python3-aiortc is not installed")
        return 77
    build = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory(prefix="brv-aiortc-") as tmp:
        ok = asyncio.run(run(build, tmp))
    print("PASS" if ok else "FAIL")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
