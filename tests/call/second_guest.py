#!/usr/bin/python3
"""A second guest beside the browser: a python3-aiortc peer joins the call
web server with a password, sending H.264 and Opus from a Y4M and a WAV,
and stays until it has decoded some of the return picture (or the time
limit passes). Prints one JSON line: the ICE state reached, the UDP ports
of the answer's host candidates, the return pictures decoded.

    /usr/bin/python3 tests/call/second_guest.py URL PASSWORD Y4M WAV [seconds]

Runs where the call server is reachable on 127.0.0.1 (inside the
application's network namespace), so loopback is its only address."""
import asyncio
import json
import os
import re
import ssl
import sys
import time
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))


async def run(url, password, y4m, wav, limit):
    import aioice.ice
    from aiortc import RTCPeerConnection, RTCRtpSender, RTCSessionDescription
    from paced_tracks import LoopedAudio, LoopedVideo

    # aioice leaves loopback out of its host candidates; here it is all there is.
    aioice.ice.get_host_addresses = lambda use_ipv4, use_ipv6: ["127.0.0.1"] if use_ipv4 else []
    video, audio = LoopedVideo(y4m), LoopedAudio(wav)
    pc = RTCPeerConnection()
    pc.createDataChannel("control")
    sender = pc.addTrack(video)
    pc.addTrack(audio)
    # The call wants H.264 first.
    codecs = [c for c in RTCRtpSender.getCapabilities("video").codecs if c.mimeType.lower() == "video/h264"]
    for t in pc.getTransceivers():
        if t.sender is sender:
            t.setCodecPreferences(codecs)
    result = {"ice": "new", "ports": [], "pictures": 0}
    pictures = []

    async def consume(track):
        while True:
            try:
                await track.recv()
            except Exception:
                return
            if track.kind == "video":
                pictures.append(1)

    tasks = []
    pc.on("track", lambda track: tasks.append(asyncio.ensure_future(consume(track))))
    await pc.setLocalDescription(await pc.createOffer())
    body = json.dumps({"name": "Second", "password": password, "sdp": pc.localDescription.sdp}).encode()
    request = urllib.request.Request(url + "/call/join", data=body, headers={"Content-Type": "application/json"})
    context = ssl._create_unverified_context()  # the check pins nothing here: it only reads the answer
    answer = await asyncio.get_event_loop().run_in_executor(
        None, lambda: json.loads(urllib.request.urlopen(request, context=context, timeout=60).read()))
    result["ports"] = sorted({int(p) for p in re.findall(r"a=candidate:\S+ 1 udp \d+ \S+ (\d+) typ host",
                                                           answer.get("sdp", ""), re.I)})
    await pc.setRemoteDescription(RTCSessionDescription(sdp=answer["sdp"], type="answer"))
    end = time.time() + limit
    while time.time() < end and not (pc.iceConnectionState == "completed" and len(pictures) >= 10):
        await asyncio.sleep(0.2)
    result["ice"] = pc.iceConnectionState
    result["pictures"] = len(pictures)
    for t in tasks:
        t.cancel()
    await pc.close()
    video.stop()
    audio.stop()
    print(json.dumps(result), flush=True)


if __name__ == "__main__":
    if len(sys.argv) not in (5, 6):
        print("usage: /usr/bin/python3 tests/call/second_guest.py URL PASSWORD Y4M WAV [seconds]", file=sys.stderr)
        sys.exit(2)
    asyncio.run(run(sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4],
                    float(sys.argv[5]) if len(sys.argv) > 5 else 90))
