"""The video bridge of the Jitsi stand-in (python3-aiortc on ::1).

One aiortc peer connection plays the bridge: its offer becomes the focus's
Jingle session-initiate, and the client's session-accept becomes its
answer. Two participants send on the one video section: "abcd1234" (Anna)
a red picture from the transceiver's own sender, "efgh5678" (Bob) a blue
one from a second sender on the same transport, each with its own SSRC and
retransmission SSRC; Anna's sound is a 440 Hz tone. The bridge decodes what
the client sends back and writes a JSON log line per event into
<dir>/bridge.log and the last seconds of the client's sound into
<dir>/ours.wav.
"""
import asyncio
import json
import os
import re
import subprocess
import time
import sys
import wave

import numpy

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tools"))

ANNA, BOB = "abcd1234", "efgh5678"


def _attrs(line):
    return line.split(":", 1)[1] if ":" in line else ""


class Bridge:
    def __init__(self, folder, room):
        self.folder = folder
        self.room = room
        self.log_path = os.path.join(folder, "bridge.log")
        self.samples = numpy.zeros(0, dtype=numpy.int16)
        self.frames = 0
        self.first_pts = None
        self.tasks = []
        self.channel = None

    def log(self, **event):
        event["t"] = round(time.time(), 3)
        with open(self.log_path, "a") as f:
            f.write(json.dumps(event) + "\n")

    def media_files(self):
        red, blue, tone = (os.path.join(self.folder, n) for n in ("red.y4m", "blue.y4m", "440.wav"))
        for path, colour in ((red, "red"), (blue, "blue")):
            subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "color=c=%s:s=640x360:r=30" % colour,
                            "-t", "1", "-pix_fmt", "yuv420p", path], check=True)
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000",
                        "-af", "volume=4", "-t", "2", "-ac", "2", tone], check=True)
        return red, blue, tone

    async def heartbeat(self):
        while True:
            await asyncio.sleep(5)
            self.log(event="alive", frames=self.frames)

    async def offer(self):
        """The session-initiate's <jingle> element."""
        import aioice.ice
        from aiortc import RTCPeerConnection, RTCRtpSender
        from paced_tracks import LoopedAudio, LoopedVideo

        # aioice leaves loopback out of its host candidates; the client drops
        # 127.* candidates, so the bridge is on ::1.
        aioice.ice.get_host_addresses = lambda use_ipv4, use_ipv6: ["::1"]
        red, blue, tone = self.media_files()
        self.players = [LoopedVideo(red), LoopedVideo(blue), LoopedAudio(tone)]
        pc = self.pc = RTCPeerConnection()
        self.audio = pc.addTransceiver(self.players[2], direction="sendrecv")
        self.video = pc.addTransceiver(self.players[0], direction="sendrecv")
        caps = RTCRtpSender.getCapabilities("video").codecs
        self.video.setCodecPreferences([c for c in caps if c.mimeType in ("video/VP8", "video/rtx")])
        acaps = RTCRtpSender.getCapabilities("audio").codecs
        self.audio.setCodecPreferences([c for c in acaps if c.mimeType == "audio/opus"])
        self.second = RTCRtpSender(self.players[1], self.video.sender.transport)
        self.channel = pc.createDataChannel("bridge")

        @pc.on("datachannel")
        def on_channel(channel):
            self.channel = channel
            self.log(event="channel", label=channel.label, protocol=channel.protocol)

            @channel.on("message")
            def on_message(message):
                try:
                    cls = json.loads(message).get("colibriClass")
                except ValueError:
                    cls = None
                self.log(event="bridge", colibriClass=cls)

            channel.send(json.dumps({"colibriClass": "DominantSpeakerEndpointChangeEvent",
                                     "dominantSpeakerEndpoint": ANNA}))

        @pc.on("track")
        def on_track(track):
            self.tasks.append(asyncio.ensure_future(self.consume(track)))

        @pc.on("connectionstatechange")
        async def on_state():
            self.log(event="state", state=pc.connectionState)
            if pc.connectionState == "connected":
                await self.start_second()

        self.tasks.append(asyncio.ensure_future(self.heartbeat()))
        await pc.setLocalDescription(await pc.createOffer())
        self.mids = re.findall(r"a=mid:(\S+)", pc.localDescription.sdp)
        return self.jingle(pc.localDescription.sdp)

    async def start_second(self):
        """Bob's stream: a second sender on the video section's transport."""
        # The bundle's transport, which replaced the section's own.
        self.second.setTransport(self.video.sender.transport)
        params = self.pc._RTCPeerConnection__localRtp(self.video)
        params.rtcp.ssrc = self.second._ssrc
        await self.second.send(params)
        self.log(event="second", ssrc=self.second._ssrc)

    def jingle(self, sdp):
        sections = re.split(r"\r?\nm=", sdp)
        session, media = sections[0], ["m=" + s for s in sections[1:]]
        names = {"audio": "audio", "video": "video", "application": "data"}
        out = ["<jingle xmlns='urn:xmpp:jingle:1' action='session-initiate' initiator='%s/focus' sid='media1'>"
               % self.room]
        # aiortc gathers a transport per section; the answer bundles all on
        # the first one, whose credentials and candidates every content gets.
        first = media[0].splitlines() + session.splitlines()
        ufrag = next(l[12:] for l in first if l.startswith("a=ice-ufrag:"))
        pwd = next(l[10:] for l in first if l.startswith("a=ice-pwd:"))
        fingerprint = next(l[14:] for l in first if l.startswith("a=fingerprint:")).split(" ", 1)
        candidates = [l[12:].split(" ") for l in media[0].splitlines() if l.startswith("a=candidate:")]
        for m in media:
            lines = m.splitlines()
            kind = lines[0][2:].split(" ")[0]
            name = names[kind]
            out.append("<content creator='initiator' name='%s' senders='both'>" % name)
            if kind != "application":
                out.append("<description xmlns='urn:xmpp:jingle:apps:rtp:1' media='%s'>" % kind)
                pts = lines[0].split(" ")[3:]
                for pt in pts:
                    rtpmap = next(l for l in lines if l.startswith("a=rtpmap:%s " % pt))
                    codec = rtpmap.split(" ", 1)[1].split("/")
                    channels = " channels='%s'" % codec[2] if len(codec) > 2 else ""
                    out.append("<payload-type id='%s' name='%s' clockrate='%s'%s>" % (pt, codec[0], codec[1], channels))
                    for l in lines:
                        if l.startswith("a=fmtp:%s " % pt):
                            for p in l.split(" ", 1)[1].split(";"):
                                k, _, v = p.partition("=")
                                out.append("<parameter name='%s' value='%s'/>" % (k.strip(), v.strip()))
                        if l.startswith("a=rtcp-fb:%s " % pt):
                            fb = l.split(" ", 1)[1].split(" ")
                            sub = " subtype='%s'" % fb[1] if len(fb) > 1 else ""
                            out.append("<rtcp-fb xmlns='urn:xmpp:jingle:apps:rtp:rtcp-fb:0' type='%s'%s/>" % (fb[0], sub))
                    out.append("</payload-type>")
                if kind == "video":
                    # What the client must filter out of a real bridge's offer.
                    out.append("<payload-type id='112' name='red' clockrate='90000'/>")
                    out.append("<payload-type id='113' name='rtx' clockrate='90000'><parameter name='apt' value='112'/>"
                               "</payload-type>")
                    out.append("<payload-type id='114' name='ulpfec' clockrate='90000'/>")
                for l in lines:
                    if l.startswith("a=extmap:"):
                        ident, uri = l[9:].split(" ", 1)
                        out.append("<rtp-hdrext xmlns='urn:xmpp:jingle:apps:rtp:rtp-hdrext:0' id='%s' uri='%s'/>"
                                   % (ident.split("/")[0], uri))
                if kind == "audio":
                    out.append(self.source(self.audio.sender._ssrc, ANNA, ANNA + "-a0"))
                else:
                    v = self.video.sender
                    out.append(self.source(v._ssrc, ANNA, ANNA + "-v0"))
                    out.append(self.source(v._rtx_ssrc, ANNA, ANNA + "-v0"))
                    out.append(self.source(self.second._ssrc, BOB, BOB + "-v0"))
                    out.append(self.source(self.second._rtx_ssrc, BOB, BOB + "-v0"))
                    for a, b in ((v._ssrc, v._rtx_ssrc), (self.second._ssrc, self.second._rtx_ssrc)):
                        out.append("<ssrc-group xmlns='urn:xmpp:jingle:apps:rtp:ssma:0' semantics='FID'>"
                                   "<source ssrc='%d'/><source ssrc='%d'/></ssrc-group>" % (a, b))
                out.append("</description>")
            out.append("<transport xmlns='urn:xmpp:jingle:transports:ice-udp:1' ufrag='%s' pwd='%s'>" % (ufrag, pwd))
            if kind == "application":
                out.append("<sctpmap xmlns='urn:xmpp:jingle:transports:dtls-sctp:1' number='5000' "
                           "protocol='webrtc-datachannel' streams='1024'/>")
            out.append("<fingerprint xmlns='urn:xmpp:jingle:apps:dtls:0' hash='%s' setup='actpass'>%s</fingerprint>"
                       % (fingerprint[0], fingerprint[1]))
            for f in candidates:
                    out.append("<candidate foundation='%s' component='%s' protocol='%s' priority='%s' ip='%s' "
                               "port='%s' type='%s' generation='0'/>" % (f[0], f[1], f[2].lower(), f[3], f[4], f[5], f[7]))
            out.append("</transport></content>")
        out.append("</jingle>")
        return "".join(out)

    def source(self, ssrc, owner, name):
        return ("<source xmlns='urn:xmpp:jingle:apps:rtp:ssma:0' ssrc='%d' name='%s'>"
                "<ssrc-info xmlns='http://jitsi.org/jitmeet' owner='%s/%s'/></source>" % (ssrc, name, self.room, owner))

    async def accept(self, stanza):
        """The client's session-accept as the bridge's answer."""
        from aiortc import RTCSessionDescription

        def attr(text, name):
            m = re.search(r"\b%s=['\"]([^'\"]*)['\"]" % name, text)
            return m.group(1) if m else ""

        body = re.sub(r"<group\b.*?</group>", "", stanza, flags=re.S)
        contents = re.findall(r"<content\b.*?</content>", body, re.S)
        lines = ["v=0", "o=- 1 1 IN IP4 0.0.0.0", "s=-", "t=0 0", "a=group:BUNDLE " + " ".join(self.mids)]
        transport = re.search(r"<transport\b[^>]*>", stanza).group(0)
        fingerprint = re.search(r"<fingerprint\b[^>]*>([^<]*)</fingerprint>", stanza).group(1)
        for mid, c in zip(self.mids, contents):
            name = attr(c, "name")
            if name == "data":
                lines += ["m=application 9 UDP/DTLS/SCTP webrtc-datachannel", "c=IN IP4 0.0.0.0", "a=mid:" + mid,
                          "a=sctp-port:5000", "a=max-message-size:262144"]
            else:
                pts = re.findall(r"<payload-type\b[^>]*/>|<payload-type\b[^>]*[^/]>.*?</payload-type>", c, re.S)
                ids = [attr(p, "id") for p in pts]
                lines += ["m=%s 9 UDP/TLS/RTP/SAVPF %s" % (name, " ".join(ids)), "c=IN IP4 0.0.0.0",
                          "a=mid:" + mid, "a=rtcp-mux", "a=sendrecv"]
                for p in pts:
                    ch = attr(p, "channels")
                    lines.append("a=rtpmap:%s %s/%s%s" % (attr(p, "id"), attr(p, "name"), attr(p, "clockrate"),
                                                          "/" + ch if ch and ch != "1" else ""))
                    params = re.findall(r"<parameter\b[^>]*>", p)
                    if params:
                        lines.append("a=fmtp:%s %s" % (attr(p, "id"), ";".join(
                            "%s=%s" % (attr(q, "name"), attr(q, "value")) for q in params)))
                    for fb in re.findall(r"<rtcp-fb\b[^>]*>", p):
                        sub = attr(fb, "subtype")
                        lines.append("a=rtcp-fb:%s %s%s" % (attr(p, "id"), attr(fb, "type"), " " + sub if sub else ""))
                for s in re.findall(r"<source\b[^>]*ssrc=['\"](\d+)['\"]", c):
                    lines.append("a=ssrc:%s cname:brivane" % s)
            lines += ["a=ice-ufrag:" + attr(transport, "ufrag"), "a=ice-pwd:" + attr(transport, "pwd"),
                      "a=fingerprint:sha-256 " + fingerprint.strip(), "a=setup:active"]
        sdp = "\r\n".join(lines) + "\r\n"
        self.log(event="answer", sdp=sdp)
        await self.pc.setRemoteDescription(RTCSessionDescription(sdp=sdp, type="answer"))

    async def consume(self, track):
        while True:
            try:
                frame = await track.recv()
            except Exception:
                return
            if track.kind == "video":
                # Pictures decoded while this loop was busy wait in the
                # track's queue, 1.4 MB each at 720p: on a loaded machine the
                # queue grew by gigabytes. Only the newest is looked at; the
                # others count as received.
                queue = getattr(track, "_queue", None)
                while queue is not None and queue.qsize() > 0:
                    newer = queue.get_nowait()
                    if newer is None:
                        return
                    frame = newer
                    self.frames += 1
                self.frames += 1
                if self.first_pts is None:
                    self.first_pts, self.first_n = frame.pts, self.frames
                if self.frames % 15 == 0:
                    rgb = frame.to_ndarray(format="rgb24")
                    h, w = rgb.shape[:2]
                    span = (frame.pts - self.first_pts) * frame.time_base
                    fps = float((self.frames - self.first_n) / span) if span > 0 else 0
                    self.log(event="video", width=w, height=h, frames=self.frames, fps=round(fps, 2),
                             rgb=[int(x) for x in rgb[h // 2][w // 2]])
            else:
                # In numpy: done in Python, fifty of these a second took
                # the event loop's time from the media on a loaded machine.
                arr = frame.to_ndarray()
                channels = len(frame.layout.channels)
                self.samples = numpy.concatenate((self.samples, arr[0][::channels].astype(numpy.int16)))
                self.samples = self.samples[-48000 * 3:]
                if len(self.samples) >= 48000 * 2 and frame.pts % 48000 < frame.samples:
                    self.write_wav()

    def write_wav(self):
        path = os.path.join(self.folder, "ours.wav")
        with wave.open(path + ".part", "wb") as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(48000)
            w.writeframes(self.samples.astype("<i2").tobytes())
        os.replace(path + ".part", path)
        self.log(event="audio", samples=len(self.samples))

    async def close(self):
        for t in self.tasks:
            t.cancel()
        await self.pc.close()


if __name__ == "__main__":
    print("tests/meetings/jitsi/bridge_standin.py is a module of the Jitsi stand-in (xmpp_standin.py), imported by them: it is no program to run", file=sys.stderr)
    sys.exit(2)
