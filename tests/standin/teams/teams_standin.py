#!/usr/bin/python3
"""A loopback stand-in of the Teams meeting service for the Teams client's
tests: guest tokens, the Trouter push channel (socket.io 0.9 frames over
WSS), the conversation controller, the callbacks it pushes, and the media
of the lobby and meeting legs as a python3-aiortc peer (NGC dialect <->
SDP, peer-reflexive pairing, the "main-channel" control frames).

Usage: teams_standin.py <dir> [key=value ...]
  token=ok|401|none|bad|redirect    the guest token reply
  conv=ok|404|500|notjson           the conversation reply
  accept=lobby|direct|nomedia|none  the call acceptance
  offer=standard|many|badcandidate|vp8only   the admission offer
  cameras=<n>  camera slots of the admission offer (2), share=0|1 (1)
  answer=<status>                   status of the media answer reply (200)
  people=<name>:<rgb hex>,...       participants (green:00FF00,blue:0000FF)
Commands, one per line on stdin:
  admit | roster <json> | limit | end <code> [phrase] | wrongagent |
  bomb | heartbeat | oversize | rosterjunk | dsh <source>
Writes the test CA to <dir>/ca.pem, prints "port <n>", then one JSON
object per line for every event ("ev" names it).
"""
import asyncio
import base64
import fractions
import gzip
import json
import math
import os
import re
import ssl
import sys
import time
import zlib

# The arguments are judged before the WebRTC modules load, which takes
# seconds on a busy machine.
if len(sys.argv) < 2 or sys.argv[1].startswith("-"):
    print("usage: tests/standin/teams/teams_standin.py <dir> [key=value ...]", file=sys.stderr)
    sys.exit(2)

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "meetings", "media"))
from ws_tls_server import make_certs  # noqa: E402

import aioice.ice  # noqa: E402
from aiohttp import web  # noqa: E402

# In a loopback-only world the host candidates are loopback ones.
aioice.ice.get_host_addresses = lambda use_ipv4, use_ipv6: ["127.0.0.1"] if use_ipv4 else []

from aiortc import (RTCPeerConnection, RTCSessionDescription,  # noqa: E402
                    MediaStreamTrack)
from av import AudioFrame, VideoFrame  # noqa: E402

DIR = sys.argv[1]
OPT = dict(a.split("=", 1) for a in sys.argv[2:] if "=" in a)
HOST = "teams.brv.test"
SURL = "https://trouter.brv.test/u/5tand1n/"
T0 = time.time()


def log(ev, **kw):
    kw["ev"] = ev
    kw["t"] = round(time.time() - T0, 3)
    print(json.dumps(kw, sort_keys=True), flush=True)


def people():
    out = []
    for i, item in enumerate(OPT.get("people", "green:00FF00,blue:0000FF").split(",")):
        name, rgb = item.split(":")
        out.append({"id": "8:p-%s" % name, "name": name.capitalize(), "rgb": tuple(bytes.fromhex(rgb)),
                    "video": 11 + i, "audio": 21 + i, "share": 31 + i})
    return out


PEOPLE = people()

# ---------------------------------------------------------------- the dialect


def sections(text):
    """(session lines, [section lines]) of an SDP-like text."""
    session, out = [], []
    for line in text.replace("\r\n", "\n").split("\n"):
        if not line:
            continue
        if line.startswith("m="):
            out.append([line])
        elif out:
            out[-1].append(line)
        else:
            session.append(line)
    return session, out


def value(lines, prefix, default=""):
    for line in lines:
        if line.startswith(prefix):
            return line[len(prefix):]
    return default


def ngc_to_sdp(ngc):
    """The client's NGC text as standard SDP for aiortc."""
    _, secs = sections(ngc)
    ufrag = pwd = fp = ""
    for s in secs:
        if value(s, "a=ice-ufrag:"):
            ufrag, pwd, fp = value(s, "a=ice-ufrag:"), value(s, "a=ice-pwd:"), value(s, "a=fingerprint:")
            break
    mids = [value(s, "a=mid:") for s in secs]
    out = ["v=0", "o=- 7 2 IN IP4 127.0.0.1", "s=-", "t=0 0", "a=group:BUNDLE " + " ".join(mids),
           "a=msid-semantic: WMS *"]
    for s in secs:
        kind = s[0][2:].split(" ")[0]
        mid = value(s, "a=mid:")
        setup = value(s, "a=setup:", "actpass")
        cands = [l for l in s if l.startswith("a=candidate:")]
        if kind == "x-data":
            out += ["m=application 9 UDP/DTLS/SCTP webrtc-datachannel", "c=IN IP4 0.0.0.0", "a=mid:" + mid,
                    "a=ice-ufrag:" + ufrag, "a=ice-pwd:" + pwd, "a=fingerprint:" + fp, "a=setup:" + setup]
            out += cands + ["a=sctp-port:5000", "a=max-message-size:262144"]
            continue
        pts = s[0].split(" ")[3:]
        direction = "sendrecv" if "a=sendrecv" in s else "recvonly" if "a=recvonly" in s else "sendonly"
        out += ["m=%s 9 UDP/TLS/RTP/SAVPF %s" % (kind, " ".join(pts)), "c=IN IP4 0.0.0.0", "a=mid:" + mid,
                "a=" + direction, "a=ice-ufrag:" + ufrag, "a=ice-pwd:" + pwd, "a=fingerprint:" + fp,
                "a=setup:" + setup, "a=rtcp-mux"]
        out += cands
        for l in s:
            if l.startswith("a=rtpmap:"):
                out.append(l)
            elif l.startswith("a=fmtp:"):
                # aiortc's H.264 is constrained baseline only.
                out.append(l.replace("profile-level-id=64001f", "profile-level-id=42e01f"))
            elif l.startswith("a=rtcp-fb:") and not l.startswith("a=rtcp-fb:*"):
                out.append(l)
            elif l.startswith("a=extmap:"):
                out.append(l.replace("\\", "/"))
        for l in s:
            if l.startswith("a=rtcp-fb:*"):
                for pt in pts:
                    out.append("a=rtcp-fb:%s %s" % (pt, l[len("a=rtcp-fb:* "):]))
        m = re.search(r"a=x-ssrc-range:(\d+)-(\d+)", "\n".join(s))
        if m and direction == "sendrecv":
            out.append("a=ssrc:%s cname:brivane" % m.group(1))
    return "\r\n".join(out) + "\r\n"


def sdp_to_ngc(sdp, labels, streams, extra=(), data_mid=None):
    """aiortc's SDP in the service's dialect: x-data, labels, stream ids,
    SSRC groups or ranges, extension URIs with backslashes."""
    _, secs = sections(sdp)
    out = ["v=0", "o=- 1 0 IN IP4 127.0.0.1", "s=session", "c=IN IP4 127.0.0.1", "b=CT:10000", "t=0 0"]
    for i, s in enumerate(secs):
        kind = s[0][2:].split(" ")[0]
        mid = value(s, "a=mid:")
        if kind == "application":
            out += ["m=x-data 3480 RTP/SAVP 127", "c=IN IP4 127.0.0.1", "a=x-data-protocol:sctp",
                    "a=rtpmap:127 x-data/90000", "a=mid:" + (data_mid or mid)]
            out += [l for l in s if l.split(":")[0] in ("a=ice-ufrag", "a=ice-pwd", "a=fingerprint", "a=setup")]
            out += [l for l in s if l.startswith("a=candidate:")]
            out += ["a=x-source-streamid:%d" % streams.get(mid, 9), "a=label:data"]
            continue
        pts = s[0].split(" ")[3:]
        out += ["m=%s 3480 RTP/SAVP %s" % (kind, " ".join(pts)), "c=IN IP4 127.0.0.1"]
        if kind == "video":
            out.append("b=AS:4000")
        for l in s:
            head = l.split(":")[0]
            if head in ("a=rtpmap", "a=fmtp", "a=rtcp-fb", "a=ice-ufrag", "a=ice-pwd", "a=fingerprint",
                        "a=setup", "a=mid", "a=candidate"):
                out.append(l)
            elif l in ("a=sendrecv", "a=sendonly", "a=recvonly", "a=inactive"):
                out.append(l)
            elif head == "a=extmap":
                out.append(l.replace("/", "\\"))
            elif l.startswith("a=ssrc-group:FID"):
                out.append(l)
        group = value(s, "a=ssrc-group:FID ")
        if not group:
            m = re.search(r"^a=ssrc:(\d+) ", "\n".join(s), re.M)
            if m:
                out.append("a=x-ssrc-range:%s-%s" % (m.group(1), m.group(1)))
        out.append("a=rtcp-fb:* x-message app send:dsh")
        out.append("a=extmap:14 http:\\\\" + HOST + "\\private-extension")
        if i == 0:
            out += list(extra)
        if mid in streams:
            out.append("a=x-source-streamid:%d" % streams[mid])
        out.append("a=label:" + labels.get(mid, "main-" + kind))
    return "\r\n".join(out) + "\r\n"


def control_frame(seq, text):
    head = bytes([0x10, 0x0F, 0x92, (seq >> 8) & 255, seq & 255, 0, 0, 0, 0, 9, 1, 0xFF, 0xFF, 0xFF, 0xFC, 1])
    return head + text.encode()


def read_control_frame(data):
    if len(data) < 12:
        return None
    off = (data[0] & 0x0F) * 256 + data[1]
    if (data[2] & 0x3F) != 0x12 or off >= len(data) or data[off] != 1:
        return None
    try:
        return json.loads(data[off + 1:].decode())
    except ValueError:
        return None


# ---------------------------------------------------------------- media


class Colour(MediaStreamTrack):
    kind = "video"

    def __init__(self):
        super().__init__()
        self.rgb = (40, 40, 40)
        self.pts = 0

    async def recv(self):
        await asyncio.sleep(1 / 15)
        self.pts += 6000
        import numpy
        arr = numpy.zeros((180, 320, 3), dtype=numpy.uint8)
        arr[:, :] = self.rgb
        frame = VideoFrame.from_ndarray(arr, format="rgb24")
        frame.pts = self.pts
        frame.time_base = fractions.Fraction(1, 90000)
        return frame


class Tone(MediaStreamTrack):
    kind = "audio"

    def __init__(self, hz=440):
        super().__init__()
        self.hz, self.n, self.start = hz, 0, None

    async def recv(self):
        # 20 ms of 48 kHz mono a frame, paced by the clock (a sleep of 20 ms
        # a frame falls behind it, and the receiver's queue runs dry).
        import numpy
        if self.start is None:
            self.start = time.time()
        wait = self.start + self.n / 48000 - time.time()
        if wait > 0:
            await asyncio.sleep(wait)
        t = (numpy.arange(960) + self.n) / 48000
        s = (numpy.sin(2 * math.pi * self.hz * t) * 8000).astype(numpy.int16)
        frame = AudioFrame.from_ndarray(s.reshape(1, -1), format="s16", layout="mono")
        frame.sample_rate = 48000
        frame.pts = self.n
        frame.time_base = fractions.Fraction(1, 48000)
        self.n += 960
        return frame


class Service:
    def __init__(self):
        self.ws = None
        self.req_id = 0
        self.conv = None
        self.agent = None
        self.lobby = None
        self.meeting = None
        self.slots = []
        self.dc = None
        self.seq = 0
        self.tasks = []
        self.reneg = None
        # Set once the client's acknowledgement has named its renegotiation link.
        self.acknowledged = asyncio.Event()

    # ---- push channel
    async def push(self, url, body, gzip_it=False, raw=None):
        if self.ws is None:
            log("push-skipped", url=url)
            return
        self.req_id += 1
        headers = {"Trouter-Request": "req-%d" % self.req_id, "Content-Type": "application/json"}
        text = raw if raw is not None else json.dumps(body)
        if gzip_it:
            headers["X-Microsoft-Skype-Content-Encoding"] = "gzip"
            text = base64.b64encode(text if isinstance(text, bytes) else gzip.compress(text.encode())).decode()
        frame = "3:::" + json.dumps({"id": self.req_id, "method": "POST", "url": url, "headers": headers,
                                     "body": text})
        log("push", url=url, bytes=len(frame))
        await self.ws.send_str(frame)

    def link(self, name):
        return self.conv["links"].get(name) if self.conv else None

    def call_link(self, name):
        return self.conv["callLinks"].get(name) if self.conv else None

    async def on_ws(self, request):
        ws = web.WebSocketResponse(max_msg_size=0)
        await ws.prepare(request)
        log("ws-open", query=dict(request.query), origin=request.headers.get("Origin"))
        self.ws = ws
        await ws.send_str("1::")
        async for msg in ws:
            if msg.type != 1:  # text
                continue
            frame = msg.data
            log("ws-in", frame=frame[:400])
            if frame.startswith("5:"):
                body = json.loads(frame.split(":", 3)[3])
                if body.get("name") == "user.authenticate":
                    await ws.send_str("5:::" + json.dumps({"name": "trouter.connected",
                                                            "args": [{"surl": SURL, "ccid": "c"}]}))
                    await ws.send_str("2::")
        log("ws-closed")
        if self.ws is ws:
            self.ws = None
        return ws

    # ---- HTTP
    async def on_token(self, request):
        log("token", path=request.path, headers={k: v for k, v in request.headers.items()
                                                  if k.lower() in ("authorization", "ms-teams-authz-type",
                                                                   "x-client-ui-language")})
        mode = OPT.get("token", "ok")
        claims = {"skypeid": "teams.guest-1"} if mode != "bad" else {"name": "x"}
        tok = ".".join(base64.urlsafe_b64encode(json.dumps(x).encode()).decode().rstrip("=")
                       for x in ({"alg": "none"}, claims)) + ".sig"
        key = {"skypeGuestUserToken": {"skypetoken": tok}} if "consumer" in request.path else \
            {"tokens": {"skypeToken": tok}}
        if mode == "redirect":
            raise web.HTTPTemporaryRedirect("https://evil.example.org/steal")
        if mode == "none":
            return web.json_response({"error": "nope"}, status=403)
        return web.json_response(key, status=401 if mode == "401" else 200)

    async def on_conv(self, request):
        body = await request.json()
        log("conv", path=request.path, body=body, token=request.headers.get("x-skypetoken", "")[:8],
            client=request.headers.get("x-microsoft-skype-client"))
        mode = OPT.get("conv", "ok")
        if mode == "404":
            return web.json_response({"phrase": "gone"}, status=404)
        if mode == "500":
            return web.json_response({"phrase": "", "message": "broken"}, status=500)
        if mode == "notjson":
            return web.Response(text="<html>oops</html>", status=200)
        links = body["callInvitation"]["links"]
        self.conv = {"links": body["conversationRequest"]["links"], "callLinks": links,
                     "roster": body["conversationRequest"]["roster"]["rosterUpdate"],
                     "media": body["callInvitation"]["clientContentForMediaController"]}
        self.agent = links["acceptance"].split("/callAgent/")[1].split("/")[0]
        offer = body["callInvitation"]["mediaContent"]["blob"]
        self.tasks.append(asyncio.ensure_future(self.accept(offer)))
        return web.json_response({"links": {"leave": "https://%s/conv/1/leave" % HOST}})

    async def on_post(self, request):
        text = await request.text()
        try:
            body = json.loads(text)
        except ValueError:
            body = None
        name = request.path.rsplit("/", 1)[-1]
        log("post", path=request.path, body=body, token=request.headers.get("x-skypetoken", "")[:8])
        if name == "ack" and isinstance(body, dict):
            self.reneg = body["callAcceptanceAcknowledgement"]["links"]["mediaRenegotiation"]
            self.acknowledged.set()
        if name == "answer":
            await self.on_answer(body)
            return web.Response(status=int(OPT.get("answer", "200")), text="refused " * 50)
        return web.Response(status=200)

    # ---- the lobby leg
    async def accept(self, offer_ngc):
        mode = OPT.get("accept", "lobby")
        if mode == "none":
            return
        blob = ""
        if mode != "nomedia":
            pc = RTCPeerConnection()
            self.lobby = pc
            self.watch(pc, "lobby")
            await pc.setRemoteDescription(RTCSessionDescription(ngc_to_sdp(offer_ngc), "offer"))
            await pc.setLocalDescription(await pc.createAnswer())
            blob = sdp_to_ngc(pc.localDescription.sdp, {"0": "main-audio", "1": "main-video",
                                                        "2": "applicationsharing-video", "3": "data"}, {})
        body = {"callAcceptance": {
            "links": {"acknowledgement": "https://%s/call/1/ack" % HOST,
                      "applyChannelParameters": "https://%s/call/1/params" % HOST},
            "mediaContent": {"blob": blob, "contentType": "application/sdp-ngc-1.0",
                             "callLabel": "lobby" if mode == "lobby" else "main"}}}
        await asyncio.sleep(0.2)
        await self.push(self.call_link("acceptance"), body)
        await self.push(self.conv["roster"], self.roster())

    def roster(self, gone=()):
        parts = {"8:teams.guest-1": {"state": "active", "details": {"displayName": "Brivane"},
                                     "endpoints": {"e": {"call": {"mediaStreams": []}}}}}
        for p in PEOPLE:
            if p["id"] in gone:
                parts[p["id"]] = {"state": "inactive"}
                continue
            parts[p["id"]] = {"state": "active", "details": {"displayName": p["name"]}, "endpoints": {
                "ep-" + p["name"]: {"endpointState": {"state": {"isMuted": False}}, "call": {"mediaStreams": [
                    {"type": "audio", "direction": "sendrecv", "sourceId": p["audio"]},
                    {"type": "video", "label": "main-video", "direction": "sendonly", "sourceId": p["video"]},
                    {"type": "applicationsharing-video", "direction": "sendonly" if p is PEOPLE[0]
                     else "inactive", "sourceId": p["share"]}]}}}}
        return {"participants": parts}

    def watch(self, pc, name):
        @pc.on("connectionstatechange")
        def _():
            log("pc", leg=name, state=pc.connectionState)

        @pc.on("datachannel")
        def on_dc(channel):
            log("dc-open", leg=name, label=channel.label)
            if name == "meeting":
                self.dc = channel

            @channel.on("message")
            def on_message(data):
                if isinstance(data, str):
                    log("dc-text", leg=name)
                    return
                messages = read_control_frame(data)
                log("mcp", leg=name, msg=messages, seq=(data[3] << 8 | data[4]) if len(data) > 4 else -1,
                    source=int.from_bytes(data[6:10], "big", signed=True) if len(data) > 10 else None)
                for m in messages or []:
                    if m.get("type") == "syn":
                        self.send_mcp(channel, [{"type": "ack"}])
                        if name == "meeting":
                            self.send_mcp(channel, [{"type": "heartbeat"}, {"type": "bwe", "x": 1}])
                    elif m.get("type") == "sr":
                        self.on_sr(m)

        @pc.on("track")
        def on_track(track):
            log("track-in", leg=name, kind=track.kind)
            self.tasks.append(asyncio.ensure_future(self.consume(track)))

    def send_mcp(self, channel, messages):
        channel.send(control_frame(self.seq, json.dumps(messages)))
        self.seq += 1

    # ---- the meeting leg
    async def admit(self):
        # The meeting leg is offered at the link the client's acknowledgement
        # names. The client reports "waiting" as soon as it has sent that
        # acknowledgement, so an admit can come before it has arrived here.
        if not self.acknowledged.is_set():
            log("admit-waiting")
            try:
                await asyncio.wait_for(self.acknowledged.wait(), 120)
            except asyncio.TimeoutError:
                log("admit-no-ack")
                return
        mode = OPT.get("offer", "standard")
        pc = RTCPeerConnection()
        self.meeting = pc
        self.watch(pc, "meeting")
        cameras = int(OPT.get("cameras", "2"))
        share = OPT.get("share", "1") == "1"
        labels, streams = {}, {}
        self.slots = []
        audio = pc.addTransceiver(Tone(440), direction="sendrecv")
        self.tone = audio
        for i in range(cameras + (1 if share else 0)):
            track = Colour()
            t = pc.addTransceiver(track, direction="sendrecv" if i == 0 else "sendonly")
            self.slots.append({"track": track, "share": share and i == cameras, "msid": 100 + i})
        pc.createDataChannel("service")
        await pc.setLocalDescription(await pc.createOffer())
        _, secs = sections(pc.localDescription.sdp)
        vi = 0
        for s in secs:
            mid = value(s, "a=mid:")
            kind = s[0][2:].split(" ")[0]
            if kind == "audio":
                labels[mid] = "main-audio"
            elif kind == "video":
                slot = self.slots[vi]
                slot["mid"] = mid
                labels[mid] = "applicationsharing-video" if slot["share"] else "main-video"
                streams[mid] = slot["msid"]
                vi += 1
            else:
                streams[mid] = 9
        extra = ["a=candidate:7 1 UDP 100 2001:db8::7 3480 typ host",
                 "a=candidate:8 1 TCP 90 127.0.0.1 443 typ host tcptype passive"]
        if mode == "badcandidate":
            extra.append("a=candidate:9 1 UDP 80 127.0.0.1 notaport typ host")
        ngc = sdp_to_ngc(pc.localDescription.sdp, labels, streams, extra)
        if mode == "many":
            ngc += "".join("m=video 3480 RTP/SAVP 102\r\na=rtpmap:102 H264/90000\r\na=mid:x%d\r\n" % i
                           for i in range(500))
        if mode == "vp8only":
            ngc = re.sub(r"a=rtpmap:(\d+) H264/90000", r"a=rtpmap:\1 XH264/90000", ngc)
        self.offer_ngc = ngc
        log("offer", sections=len(secs), slots=[{k: v for k, v in s.items() if k != "track"} for s in self.slots])
        body = {"mediaNegotiation": {"mediaContent": {"blob": ngc, "contentType": "application/sdp-ngc-1.0",
                                                      "newOffer": True, "mediaLegId": "LEG2"},
                                     "links": {"mediaAnswer": "https://%s/call/2/answer" % HOST}}}
        await self.push(self.reneg, body)

    async def on_answer(self, body):
        ngc = body["mediaAnswer"]["mediaContent"]["blob"]
        sdp = ngc_to_sdp(ngc)
        log("answer-sdp", sdp=sdp)
        if self.meeting:
            try:
                await self.meeting.setRemoteDescription(RTCSessionDescription(sdp, "answer"))
            except Exception as e:  # noqa: BLE001
                log("answer-refused", error=str(e))
            ack = body["mediaAnswer"]["links"]["mediaAcknowledgement"]
            self.tasks.append(asyncio.ensure_future(self.push(ack, {"links": {
                "applyChannelParameters": "https://%s/call/2/params" % HOST}})))

    def on_sr(self, m):
        info = m.get("controlVideoStreaming", {}).get("controlInfo", {})
        for slot in self.slots:
            if slot["msid"] == info.get("streamMsid"):
                for p in PEOPLE:
                    if info.get("sourceId") in (p["video"], p["share"]):
                        slot["track"].rgb = p["rgb"] if info.get("sourceId") == p["video"] else \
                            tuple(255 - c for c in p["rgb"])
                        log("sr", msid=slot["msid"], person=p["name"], source=info.get("sourceId"),
                            fs=info.get("fmtParams", [{}])[0].get("max-fs"))
        if self.dc:
            self.send_mcp(self.dc, [{"type": "sr_res", "result": "ok"}])

    async def consume(self, track):
        n, last_log = 0, 0
        samples = []
        while True:
            try:
                frame = await track.recv()
            except Exception:  # noqa: BLE001
                return
            n += 1
            if track.kind == "video":
                # HD pictures carry BT.709 colours, smaller ones BT.601.
                if frame.height >= 720:
                    rgb = frame.reformat(format="rgb24", src_colorspace="ITU709").to_ndarray()
                else:
                    rgb = frame.to_ndarray(format="rgb24")
                h, w = rgb.shape[:2]
                centre = [int(x) for x in rgb[h // 2][w // 2]]
                log("frame", w=w, h=h, key=bool(frame.key_frame), rgb=centre, pts=frame.pts, n=n)
            else:
                arr = frame.to_ndarray()
                ch = len(frame.layout.channels)
                samples.extend(int(x) for x in arr[0][::ch])
                if len(samples) >= 48000:
                    s = samples[-48000:]
                    crossings = sum(1 for a, b in zip(s, s[1:]) if a < 0 <= b)
                    peak = max(abs(x) for x in s)
                    log("audio", hz=crossings, peak=peak)
                    samples = []

    # ---- commands
    async def command(self, line):
        parts = line.strip().split(" ", 1)
        cmd, arg = parts[0], parts[1] if len(parts) > 1 else ""
        log("cmd", cmd=cmd)
        if cmd == "admit":
            await self.admit()
        elif cmd == "roster":
            await self.push(self.conv["roster"], json.loads(arg))
        elif cmd == "rosterjunk":
            await self.push(self.conv["roster"], {"participants": {"8:x": {"state": 5, "endpoints": [1]},
                                                                  "8:y": "no"}})
            await self.push(self.conv["links"]["conversationUpdate"], {"roster": "not an object"})
        elif cmd == "gone":
            await self.push(self.conv["roster"], self.roster(gone=[PEOPLE[-1]["id"]]))
        elif cmd == "limit":
            await self.push(self.conv["media"]["controlVideoStreaming"], {"controlVideoStreaming": {
                "controlInfo": [{"fmtParams": "max-br=600;max-fps=1500;max-fs=900;KeyFrame=1"}]}})
        elif cmd == "end":
            code, _, phrase = arg.partition(" ")
            await self.push(self.call_link("end"), {"callEnd": {"code": int(code or 0), "phrase": phrase}})
        elif cmd == "wrongagent":
            url = self.call_link("end").replace(self.agent, "00000000-0000-0000-0000-000000000000")
            await self.push(url, {"callEnd": {"code": 0, "phrase": "forged"}})
        elif cmd == "bomb":
            comp = zlib.compressobj(9, zlib.DEFLATED, 31)
            block = b"\0" * (1 << 20)
            data = b"".join(comp.compress(block) for _ in range(int(arg or "64"))) + comp.flush()
            log("bomb", bytes=len(data))
            await self.push(self.conv["links"]["conversationUpdate"], None, gzip_it=True, raw=data)
        elif cmd == "heartbeat":
            await self.ws.send_str("2::")
        elif cmd == "oversize":
            await self.ws.send_str("3:::" + "x" * ((64 << 20) + 16))
        elif cmd == "dsh":
            self.send_mcp(self.dc, [{"type": "dsh", "history": [int(arg)]}])


async def main():
    make_certs(DIR, "trusted")
    ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    ctx.load_cert_chain(os.path.join(DIR, "trusted.pem"), os.path.join(DIR, "trusted.key"))
    service = Service()
    app = web.Application(client_max_size=64 << 20)
    app.router.add_get("/v4/c", service.on_ws)
    app.router.add_post("/api/auth/v1.0/authz/consumer/guest", service.on_token)
    app.router.add_post("/api/authsvc/v1.0/authz/visitor", service.on_token)
    app.router.add_post("/api/v2/cpconv", service.on_conv)
    app.router.add_post("/api/v2/epconv", service.on_conv)
    app.router.add_post("/{tail:.*}", service.on_post)
    runner = web.AppRunner(app, access_log=None)
    await runner.setup()
    site = web.TCPSite(runner, "127.0.0.1", 0, ssl_context=ctx)
    await site.start()
    port = site._server.sockets[0].getsockname()[1]
    print("port %d" % port, flush=True)
    loop = asyncio.get_event_loop()
    reader = asyncio.StreamReader()
    await loop.connect_read_pipe(lambda: asyncio.StreamReaderProtocol(reader), sys.stdin)
    while True:
        line = await reader.readline()
        if not line:
            break
        try:
            await service.command(line.decode())
        except Exception as e:  # noqa: BLE001
            log("cmd-error", error=repr(e))
    for pc in (service.lobby, service.meeting):
        if pc:
            await pc.close()
    await runner.cleanup()


if __name__ == "__main__":
    asyncio.run(main())
