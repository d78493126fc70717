#!/usr/bin/python3
"""A loopback Telemost service for the Telemost client's tests.

Usage: telemost_standin.py <dir> [origin]
  One HTTPS port (python3-aiohttp, TLS with a test CA for 127.0.0.1) serves
  the REST front's connection endpoint and, at /goloom, the Goloom
  signalling WebSocket; python3-aiortc stands in for the media servers.
  What it does is read from files in <dir> at each step:
    rest.json  {"kind": "ok" | "waiting" | "404" | "error" | "html502" |
                "stall" | "wrongtype" | "platform" | "type" | "redirect",
                "waiting": n, "location": url (for "redirect"),
                "media_server_url": url (for "ok")}
    ws.json    {"mode": "normal" | "nohello" | "error" | "drop" | "silent" |
                "many", "videos": 2 | 3, "share": bool, "badname": bool}
    push.json  a message sent as it stands (a "uid" added), then removed.
  The signalling checks the Origin header and the hello (credentials and
  the 35 capability keys) and acknowledges every message. The publisher's
  picture and sound are recorded to <dir>/publisher.mkv.
Writes the CA to <dir>/ca.pem, prints "port <n>", then one line per event:
"rest <path>?<query> <headers>", "recv <type> <payload>" (the hello as
"recv hello ok" or "recv hello bad <why>"), "ws open", "ws closed".
"""
import asyncio
import json
import os
import ssl
import sys
import uuid

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "meetings", "media"))
from ws_tls_server import make_certs  # noqa: E402

if len(sys.argv) not in (2, 3):
    print("usage: tests/standin/telemost/telemost_standin.py <dir> [origin]", file=sys.stderr)
    sys.exit(2)
DIR = sys.argv[1]
ORIGIN = sys.argv[2] if len(sys.argv) > 2 else "https://telemost.brv.test"
CREDENTIAL = "cred-7f3a-secret-standin"
COLOURS = [("p-green", "Green", (0, 255, 0)), ("p-blue", "Blue", (0, 0, 255)), ("p-white", "White", (255, 255, 255))]
state = {"waiting_seen": 0}


def say(*a):
    print(*a, flush=True)


def control(name, default):
    try:
        with open(os.path.join(DIR, name)) as f:
            return json.load(f)
    except (OSError, ValueError):
        return default


async def rest(request):
    from aiohttp import web
    say("rest", request.path_qs, json.dumps({k: request.headers.get(k, "") for k in (
        "Client-Instance-Id", "idempotency-key", "Origin", "Referer", "X-Telemost-Client-Version",
        "content-type", "User-Agent")}))
    c = control("rest.json", {"kind": "ok"})
    kind = c.get("kind", "ok")
    if kind == "waiting" and state["waiting_seen"] < int(c.get("waiting", 1)):
        state["waiting_seen"] += 1
        return web.json_response({"room_id": "room-1", "connection_type": "WAITING_ROOM"})
    if kind == "404":
        return web.json_response({"error": {"name": "Whatever"}}, status=404)
    if kind == "error":
        return web.json_response({"error": {"name": "Forbidden", "message": "Closed"}}, status=403)
    if kind == "html502":
        return web.Response(status=502, text="<html><body>Bad gateway</body></html>", content_type="text/html")
    if kind == "stall":
        await asyncio.sleep(40)
    if kind == "wrongtype":
        return web.json_response({"room_id": 5, "peer_id": ["x"], "client_configuration": "nope"})
    if kind == "platform":
        return web.json_response({"room_id": "r", "peer_id": "p", "media_platform": "OTHER"})
    if kind == "type":
        return web.json_response({"room_id": "r", "connection_type": "BROADCAST"})
    if kind == "redirect":
        return web.Response(status=302, headers={"Location": c.get("location", "/")})
    return web.json_response({
        "room_id": "room-1", "peer_id": "me-peer", "credentials": CREDENTIAL,
        "connection_type": "CONFERENCE", "media_platform": "GOLOOM",
        "client_configuration": {"media_server_url": c.get("media_server_url",
                                                           "wss://media.brv.test/goloom?room=room-1"),
                                 "service_name": "telemost"}})


def colour_track(rgb):
    import av
    import numpy
    from aiortc import VideoStreamTrack

    class Colour(VideoStreamTrack):
        async def recv(self):
            pts, base = await self.next_timestamp()
            frame = av.VideoFrame.from_ndarray(numpy.full((240, 320, 3), rgb, dtype=numpy.uint8), format="rgb24")
            frame.pts, frame.time_base = pts, base
            return frame
    return Colour()


def tone_track(hz):
    import av
    import fractions
    import math
    import time
    import numpy
    from aiortc.mediastreams import MediaStreamError, MediaStreamTrack

    class Tone(MediaStreamTrack):
        """The meeting's sound: a sine the return sound must not carry, in
        20 ms frames of 960 samples a channel at 48 kHz, the same on the
        left and the right, paced by the clock."""
        kind = "audio"
        rate, count = 48000, 960

        def __init__(self):
            super().__init__()
            self.n, self.start = 0, None

        async def recv(self):
            if self.readyState != "live":
                raise MediaStreamError
            if self.start is None:
                self.start = time.time()
            wait = self.start + self.n / self.rate - time.time()
            if wait > 0:
                await asyncio.sleep(wait)
            t = (numpy.arange(self.count) + self.n) / self.rate
            mono = (numpy.sin(2 * math.pi * hz * t) * 8000).astype(numpy.int16)
            out = av.AudioFrame.from_ndarray(numpy.repeat(mono, 2).reshape(1, -1), format="s16", layout="stereo")
            out.sample_rate, out.pts, out.time_base = self.rate, self.n, fractions.Fraction(1, self.rate)
            self.n += self.count
            return out
    return Tone()


class Recording:
    """What our publisher sends: the sound into a WAV file, and a line for
    every 10th picture with its size, time and centre colour (BT.709, as
    the client's encoder writes it)."""

    def __init__(self, wav):
        import wave
        self.wav = wave.open(wav, "wb")
        self.wav.setnchannels(2)
        self.wav.setsampwidth(2)
        self.wav.setframerate(48000)
        self.tasks = []
        self.pictures = 0
        self.times = []

    def add(self, track):
        self.tasks.append(asyncio.ensure_future(self.video(track) if track.kind == "video" else self.audio(track)))

    async def video(self, track):
        n = 0
        while True:
            try:
                frame = await track.recv()
            except Exception:  # noqa: BLE001
                return
            self.pictures += 1
            if frame.time is not None:
                self.times.append(float(frame.time))
            if n % 10 == 0:
                planes = frame.to_ndarray(format="yuv420p")
                w, h = frame.width, frame.height
                y = float(planes[h // 2][w // 2])
                # The chroma planes follow the luma plane, each w/2 wide, h/2 high,
                # packed two rows of the ndarray per chroma row.
                flat = planes.reshape(-1)
                cw, ch = w // 2, h // 2
                u = float(flat[w * h + (h // 4) * cw + w // 4])
                v = float(flat[w * h + cw * ch + (h // 4) * cw + w // 4])
                yy, pb, pr = (y - 16) * 1.164, u - 128, v - 128
                rgb = [max(0, min(255, round(c))) for c in (yy + 1.793 * pr, yy - 0.213 * pb - 0.533 * pr, yy + 2.112 * pb)]
                say("publisher video %dx%d at %.3f centre %d,%d,%d" % (w, h, float(frame.time or 0), *rgb))
            n += 1

    async def audio(self, track):
        import numpy
        while True:
            try:
                frame = await track.recv()
            except Exception:  # noqa: BLE001
                return
            data = frame.to_ndarray()
            if data.dtype != numpy.int16:
                data = (numpy.clip(data, -1, 1) * 32767).astype(numpy.int16)
            if data.shape[0] == 1 and len(frame.layout.channels) == 2:
                data = data.reshape(-1)
            elif data.shape[0] == 2:
                data = data.T.reshape(-1)
            self.wav.writeframes(data.tobytes())

    def stop(self):
        for t in self.tasks:
            t.cancel()
        self.wav.close()
        if len(self.times) >= 2 and self.times[-1] > self.times[0]:
            say("publisher rate %.2f" % ((len(self.times) - 1) / (self.times[-1] - self.times[0])))


class Session:
    def __init__(self, ws):
        self.ws = ws
        self.sub = None
        self.pub = None
        self.recorder = None
        self.video_mids = []
        self.peers = []

    async def send(self, message):
        if "uid" not in message:
            message = dict(message, uid=str(uuid.uuid4()))
        await self.ws.send_str(json.dumps(message))

    async def send_raw(self, text_bytes):
        await self.ws._writer.send(text_bytes, binary=False)

    async def hello(self, payload):
        caps = payload.get("capabilitiesOffer", {})
        why = []
        if payload.get("credentials") != CREDENTIAL:
            why.append("credentials")
        if len(caps) != 35 or caps.get("publisherVp9") != ["PUBLISH_VP9_DISABLED"]:
            why.append("capabilities %d" % len(caps))
        say("recv hello", "ok" if not why else "bad " + ",".join(why),
            json.dumps({k: payload.get(k) for k in ("participantId", "roomId", "disablePublisher", "sendAudio",
                                                     "sendVideo", "participantMeta")}, ensure_ascii=False))
        mode = control("ws.json", {}).get("mode", "normal")
        if why:
            await self.send({"error": {"code": "BAD_HELLO", "description": "bad hello: " + ",".join(why)}})
            return
        if mode == "nohello":
            while True:
                await self.send({"vadActivity": {}})
                await asyncio.sleep(1)
        if mode == "error":
            await self.send({"error": {"code": "E1", "description": "Room closed"}})
            return
        await self.send({"serverHello": {"rtcConfiguration": {"iceServers": [{"urls": "stun:127.0.0.1:9"}]},
                                         "pingPongConfiguration": {"pingInterval": 1000}}})
        if mode == "drop":
            await asyncio.sleep(0.5)
            await self.ws.close()
            return
        if mode == "silent":
            self.silent = True
            return
        await self.describe()
        await self.offer()

    async def describe(self):
        c = control("ws.json", {})
        n = int(c.get("videos", 2))
        if c.get("mode") == "many":
            self.peers = [{"id": "p-%d" % i, "meta": {"name": "P%d" % i}, "sendVideo": True} for i in range(1000)]
        else:
            self.peers = [{"id": pid, "meta": {"name": name}, "sendVideo": True, "sendAudio": True,
                           "sendSharing": bool(c.get("share")) and i == 1, "networkScore": "GOOD"}
                          for i, (pid, name, _) in enumerate(COLOURS[:n])]
        if c.get("badname"):
            raw = json.dumps({"uid": str(uuid.uuid4()), "upsertDescription": {"description": [
                {"id": "p-bad", "meta": {"name": "NAME_HERE"}, "sendVideo": True}]}}).encode()
            await self.send_raw(raw.replace(b"NAME_HERE", b"Bad\xff\xfeName"))
        await self.send({"upsertDescription": {"description": self.peers + [{"id": "me-peer", "meta": {"name": "me"}}]}})

    async def offer(self):
        from aiortc import RTCPeerConnection
        c = control("ws.json", {})
        self.sub = RTCPeerConnection()
        for _, _, rgb in COLOURS[:int(c.get("videos", 2))]:
            self.sub.addTrack(colour_track(rgb))
        self.sub.addTrack(tone_track(440))
        self.sub.createDataChannel("goloom")
        await self.sub.setLocalDescription(await self.sub.createOffer())
        sdp = self.sub.localDescription.sdp
        self.video_mids = [t.mid for t in self.sub.getTransceivers() if t.kind == "video"]
        await self.send({"subscriberSdpOffer": {"pcSeq": 1, "sdp": sdp}})
        # The participants go into the slots of the last request as soon as
        # their tracks exist.
        key, count = getattr(self, "last_slots", (0, 4))
        await self.send({"slotsConfig": {"key": key, "slots": self.slots(count)}})
        for line in sdp.splitlines():
            if line.startswith("a=candidate:"):
                await self.send({"webrtcIceCandidate": {"candidate": line[2:], "sdpMid": "0", "target": "SUBSCRIBER"}})

    def slots(self, count):
        c = control("ws.json", {})
        order = list(range(len(self.video_mids)))
        if c.get("swap"):
            order.reverse()
        out = []
        for i in range(count):
            if i < len(order) and order[i] < len(self.peers):
                p = self.peers[i]
                key = "participantVideoByMid"
                if p.get("sendSharing"):
                    key = "participantScreenSharingByMid"
                out.append({key: {"participantId": p["id"], "mid": self.video_mids[order[i]]}})
            else:
                out.append({})
        if c.get("mode") == "many":
            out = [{"participantVideoByMid": {"participantId": "p-%d" % i, "mid": "m%d" % i}} for i in range(1000)]
        return out

    async def message(self, text):
        msg = json.loads(text)
        uid = msg.get("uid", "")
        if getattr(self, "silent", False):
            return
        for key, payload in msg.items():
            if key == "uid":
                continue
            if key == "ack":
                say("recv ack", uid)
                return
            if key != "hello":
                say("recv", key, json.dumps(payload) if key not in ("subscriberSdpAnswer", "publisherSdpOffer")
                    else json.dumps({"pcSeq": payload.get("pcSeq")}))
            try:
                await self.ws.send_str(json.dumps({"uid": uid, "ack": {"status": {"code": "OK"}}}))
            except ConnectionResetError:
                pass
            if key == "hello":
                asyncio.ensure_future(self.hello(payload))
                continue
            if key == "subscriberSdpAnswer":
                from aiortc import RTCSessionDescription
                await self.sub.setRemoteDescription(RTCSessionDescription(sdp=payload["sdp"], type="answer"))
            elif key == "publisherSdpOffer":
                await self.publisher(payload["sdp"])
            elif key == "webrtcIceCandidate":
                await self.candidate(payload)
            elif key == "setSlots":
                self.last_slots = (payload["key"], len(payload["slots"]))
                await self.send({"slotsConfig": {"key": payload["key"], "slots": self.slots(len(payload["slots"]))}})
            elif key == "leaveRoom":
                await self.close()

    async def candidate(self, payload):
        from aiortc.sdp import candidate_from_sdp
        pc = self.pub if payload.get("target") == "PUBLISHER" else self.sub
        text = payload.get("candidate", "")
        if pc is None or not text.startswith("candidate:") or len(text) <= len("candidate:"):
            return
        try:
            cand = candidate_from_sdp(text.split(":", 1)[1])
            cand.sdpMid = payload.get("sdpMid")
            cand.sdpMLineIndex = 0
            await pc.addIceCandidate(cand)
        except Exception as e:  # noqa: BLE001
            say("candidate refused", e)

    async def publisher(self, sdp):
        from aiortc import RTCPeerConnection, RTCSessionDescription
        self.pub = RTCPeerConnection()
        self.recorder = Recording(os.path.join(DIR, "publisher.wav"))
        self.pub.on("track", self.recorder.add)
        await self.pub.setRemoteDescription(RTCSessionDescription(sdp=sdp, type="offer"))
        await self.pub.setLocalDescription(await self.pub.createAnswer())
        await self.send({"publisherSdpAnswer": {"sdp": self.pub.localDescription.sdp}})

    async def close(self):
        if self.recorder:
            self.recorder.stop()
            self.recorder = None
            say("recorded")
        for pc in (self.sub, self.pub):
            if pc:
                await pc.close()
        self.sub = self.pub = None


async def goloom(request):
    from aiohttp import web, WSMsgType
    if request.headers.get("Origin") != ORIGIN:
        say("ws refused origin", request.headers.get("Origin"))
        return web.Response(status=403, text="origin")
    ws = web.WebSocketResponse(autoping=True)
    await ws.prepare(request)
    say("ws open")
    session = Session(ws)

    async def pusher():
        path = os.path.join(DIR, "push.json")
        while not ws.closed:
            if os.path.exists(path):
                try:
                    with open(path, "rb") as f:
                        raw = f.read()
                    os.remove(path)
                    await session.send_raw(raw)
                    say("pushed")
                except OSError:
                    pass
            await asyncio.sleep(0.2)
    task = asyncio.ensure_future(pusher())
    try:
        async for m in ws:
            if m.type == WSMsgType.TEXT:
                await session.message(m.data)
    finally:
        task.cancel()
        await session.close()
        say("ws closed")
    return ws


async def main():
    import aioice.ice
    from aiohttp import web
    # aioice leaves the loopback addresses out of its host candidates.
    aioice.ice.get_host_addresses = lambda use_ipv4, use_ipv6: ["127.0.0.1"] if use_ipv4 else []
    key, cert = make_certs(DIR, "trusted")
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(cert, key)
    app = web.Application()
    app.router.add_get("/goloom", goloom)
    app.router.add_get("/telemost_front/v2/telemost/conferences/{link}/connection", rest)
    runner = web.AppRunner(app, access_log=None)
    await runner.setup()
    site = web.TCPSite(runner, "127.0.0.1", 0, ssl_context=ctx)
    await site.start()
    say("port", site._server.sockets[0].getsockname()[1])
    await asyncio.Event().wait()


asyncio.run(main())
