#!/usr/bin/python3
"""A loopback meeting server for the Jitsi client's tests.

Usage: xmpp_standin.py <dir> <mode> [port]
  An XMPP-over-WebSocket server (python3-websockets, TLS with a test CA for
  127.0.0.1) speaking RFC 7395 framing: anonymous login, bind, session, the
  focus's conference answer, a chat room with two participants and the
  focus, and a Jingle session-initiate from the room's focus. The same port
  also serves https config.js and a Kontur-like guest REST interface.
  <mode> changes one step: "normal", "conference-error", "sasl-failure",
  "no-jid", "dtd", "deep", "crlf-offer", "fake-focus", "p2p", "long-nick",
  "terminate", "refuse-accept", or "media": the focus offers the media of
  the aiortc bridge (bridge_standin.py) and the session-accept connects it.
Writes the CA to <dir>/ca.pem, prints "port <n>", then one line per stanza
received: "recv <xml>", and "closed" when the client hangs up.
"""
import asyncio
import http
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "media"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ws_tls_server import make_certs, context  # noqa: E402

ROOM = "room@conference.meet.brv.test"
FOCUS = ROOM + "/focus"
if len(sys.argv) not in (3, 4):
    print("usage: tests/meetings/jitsi/xmpp_standin.py <dir> <mode> [port]", file=sys.stderr)
    sys.exit(2)
MODE = sys.argv[2]
PORT = int(sys.argv[3]) if len(sys.argv) > 3 else 0
BRIDGE = []

OFFER = open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "offer.xml")).read()


def say(*a):
    print(*a, flush=True)


def presence(nick, name, sources):
    return ("<presence xmlns='jabber:client' from='%s/%s' to='me'>"
            "<nick xmlns='http://jabber.org/protocol/nick'>%s</nick>"
            "<SourceInfo>%s</SourceInfo></presence>" % (ROOM, nick, name, json.dumps(sources)))


async def send(ws, text):
    """Sends unless the client has closed: the frames it sent before its
    Close are still read and printed."""
    import websockets
    try:
        await ws.send(text)
    except websockets.ConnectionClosed:
        pass


async def handler(ws, path=None):
    nick = None
    try:
        async for message in ws:
            say("recv", message.replace("\n", " "))
            if message.startswith("<open"):
                authed = getattr(ws, "authed", False)
                await send(ws, "<open xmlns='urn:ietf:params:xml:ns:xmpp-framing' from='meet.brv.test' id='x' version='1.0'/>")
                if not authed:
                    await send(ws, "<stream:features xmlns:stream='http://etherx.jabber.org/streams'>"
                                  "<mechanisms xmlns='urn:ietf:params:xml:ns:xmpp-sasl'><mechanism>ANONYMOUS</mechanism>"
                                  "</mechanisms></stream:features>")
                else:
                    await send(ws, "<stream:features xmlns:stream='http://etherx.jabber.org/streams'>"
                                  "<bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'/></stream:features>")
            elif message.startswith("<auth"):
                if MODE == "sasl-failure":
                    await send(ws, "<failure xmlns='urn:ietf:params:xml:ns:xmpp-sasl'><not-authorized/></failure>")
                else:
                    ws.authed = True
                    await send(ws, "<success xmlns='urn:ietf:params:xml:ns:xmpp-sasl'/>")
            elif "<bind" in message:
                iid = message.split('id="')[1].split('"')[0]
                jid = "" if MODE == "no-jid" else "<jid>abcdef0123@meet.brv.test/r1</jid>"
                await send(ws, "<iq xmlns='jabber:client' type='result' id='%s'><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'>%s</bind></iq>" % (iid, jid))
            elif "<session" in message:
                iid = message.split('id="')[1].split('"')[0]
                await send(ws, "<iq xmlns='jabber:client' type='result' id='%s'/>" % iid)
            elif "<conference" in message:
                iid = message.split('id="')[1].split('"')[0]
                t = "error" if MODE == "conference-error" else "result"
                await send(ws, "<iq xmlns='jabber:client' type='%s' id='%s' from='focus.meet.brv.test'/>" % (t, iid))
                if MODE == "dtd":
                    await send(ws, "<!DOCTYPE x [<!ENTITY a 'aaaa'>]><message>&a;</message>")
                elif MODE == "deep":
                    await send(ws, "<m>" * 10000 + "</m>" * 10000)
            elif "urn:xmpp:ping" in message and 'type="get"' in message:
                iid = message.split('id="')[1].split('"')[0]
                await send(ws, "<iq xmlns='jabber:client' type='result' id='%s' from='meet.brv.test'/>" % iid)
            elif message.startswith("<presence") and "unavailable" not in message:
                if MODE == "media" and BRIDGE:
                    continue  # a new presence of the same client
                nick = message.split('to="')[1].split('"')[0].split("/")[1]
                name = "Anna"
                if MODE == "long-nick":
                    name = "N" * 100000
                if MODE == "media":
                    from bridge_standin import Bridge
                    bridge = Bridge(sys.argv[1], ROOM)
                    BRIDGE.append(bridge)
                    await send(ws, presence("abcd1234", name, {"abcd1234-a0": {"muted": False},
                                                              "abcd1234-v0": {"muted": False}}))
                    await send(ws, presence("efgh5678", "Bob", {"efgh5678-v0": {"muted": False}}))
                    await send(ws, "<iq xmlns='jabber:client' type='set' id='j1' from='%s' to='me'>%s</iq>"
                                  % (FOCUS, await bridge.offer()))
                    continue
                await send(ws, presence("abcd1234", name, {"abcd1234-a0": {"muted": False}, "abcd1234-v0": {"muted": True}}))
                await send(ws, presence("efgh5678", "Bob", {"efgh5678-v0": {"muted": False}, "efgh5678-v1": {"muted": False}}))
                await send(ws, "<presence xmlns='jabber:client' from='%s'><nick>Focus</nick></presence>" % FOCUS)
                await send(ws, "<iq xmlns='jabber:client' type='get' id='p1' from='meet.brv.test'><ping xmlns='urn:xmpp:ping'/></iq>")
                await send(ws, "<iq xmlns='jabber:client' type='get' id='d1' from='%s'>"
                              "<query xmlns='http://jabber.org/protocol/disco#info' node='N'/></iq>" % FOCUS)
                await send(ws, "<iq xmlns='jabber:client' type='set' id='u1' from='%s'><other xmlns='x'/></iq>" % FOCUS)
                await send(ws, "<iq xmlns='jabber:client' type='result' id='nobody' from='%s'/>" % FOCUS)
                await send(ws, "<message xmlns='jabber:client' from='%s'><body>hi</body></message>" % FOCUS)
                offer = OFFER
                if MODE == "crlf-offer":
                    offer = offer.replace("ufrag='uf1'", "ufrag='uf1&#13;&#10;a=candidate:9 1 udp 1 6.6.6.6 1 typ host'", 1)
                sender = FOCUS
                if MODE == "fake-focus":
                    sender = "other@conference.elsewhere.test/focus"
                if MODE == "p2p":
                    sender = ROOM + "/abcd1234"
                await send(ws, "<iq xmlns='jabber:client' type='set' id='j1' from='%s' to='me'>%s</iq>" % (sender, offer))
            elif "session-accept" in message:
                iid = message.split('id="')[1].split('"')[0]
                t = "error" if MODE == "refuse-accept" else "result"
                await send(ws, "<iq xmlns='jabber:client' type='%s' id='%s' from='%s'/>" % (t, iid, FOCUS))
                if MODE == "media":
                    await BRIDGE[-1].accept(message)
                elif MODE == "terminate":
                    await send(ws, "<iq xmlns='jabber:client' type='set' id='j2' from='%s'>"
                                  "<jingle xmlns='urn:xmpp:jingle:1' action='session-terminate' sid='s1'/></iq>" % FOCUS)
                else:
                    await send(ws, "<presence xmlns='jabber:client' from='%s/efgh5678' type='unavailable'/>" % ROOM)
    except Exception as e:  # the client hanging up ends the loop
        import traceback
        say("error", type(e).__name__, traceback.format_exc().replace("\n", " | "))
    say("closed")


def http_answer(path, request_headers):
    """Plain HTTPS requests on the same port: config.js and guest REST."""
    if path == "/config.js":
        return http.HTTPStatus.OK, [("Content-Type", "application/javascript")], \
            b"var config = {\n  hosts: {\n    domain: 'meet.brv.test',\n    muc: 'conference.meet.brv.test'\n  }\n};\n"
    return None


async def main():
    d = sys.argv[1]
    key, cert = make_certs(d, "trusted")
    import websockets

    async def process(path, headers):
        if path.startswith("/xmpp-websocket"):
            say("origin", headers.get("Origin"), "protocol", headers.get("Sec-WebSocket-Protocol"))
            return None
        return http_answer(path, headers)

    server = await websockets.serve(handler, "127.0.0.1", PORT, ssl=context(key, cert), ping_interval=None,
                                    subprotocols=["xmpp"], process_request=process, max_size=None)
    say("port", server.sockets[0].getsockname()[1])
    await asyncio.sleep(900 if MODE == "media" else 120)


asyncio.run(main())
