#!/usr/bin/env python3
"""What the operator keeps secret, tried from outside as a remote caller
would, against the running application (a HOME, data folder and web
password of its own, tests/net/hostile_outside.py's PolicyApp):

- the stream key the operator stored for a destination, after a remote
  caller points the destination at a listener of its own on the LAN (an
  RTMP listener, FFmpeg's, that logs the stream name it is sent) and at a
  loopback listener: the key reaches neither, the LAN change is answered
  with the key left out, the loopback one is refused;
- the secret forms of an address (SRT stream id after "#" in any case,
  access_token, auth, sig, signature, X-Amz-Signature, api_key, apikey,
  secret, streamkey, a token in the fragment, a login, a password holding
  "@") in every place they are shown:
  /api, /statejson, the as-run log, the Last Preset, a preset, the preset history
  and a zAro preset; a Browser input's login in its live record; refusals
  and their log lines;
- a recorded macro's RTMP key: settings.json holds none, GET
  /automation/macros serves none and asks a browser for the web login;
- guesses at the web login from 40 addresses of one LAN client: they wait
  together once they pile up, while a client that logged in, a new client
  with the right password and a program of this machine log in.

The LAN is a network namespace joined by a veth pair (root needed: without
it those checks say "skip" and the others run).

    tests/net/secrets_outside.py build/brivane

The application is stopped by its process id."""
import base64
import json
import os
import re
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
sys.path.insert(0, HERE)
from outside_kit import check, kill_group, last_preset_text, program_argument, wait_for  # noqa: E402
from hostile_outside import WEB_PASSWORD, PolicyApp  # noqa: E402
from lan_fetch_outside import free_subnet, run  # noqa: E402

OPERATOR_KEY = "operator-stream-key-41"
RULE = ": remote callers open addresses of this machine only as set in Settings \u25b8 Web Controller"
GOOD = True


def ok(name, passed, detail=""):
    global GOOD
    GOOD &= check(name, passed, detail)


class Lan:
    """A second machine: a namespace with `extra` more addresses besides its
    first, joined to this one by a veth pair."""

    def __init__(self, extra=0):
        self.host, self.lan = free_subnet()
        self.prefix = self.lan.rsplit(".", 1)[0]
        tag = str(os.getpid())
        self.ns, self.here, self.there = "brvsec" + tag, "brvsh" + tag, "brvsn" + tag
        made = run("ip", "netns", "add", self.ns)
        if made.returncode != 0:
            raise PermissionError(made.stderr.strip() or "ip netns add failed")
        steps = [["ip", "link", "add", self.here, "type", "veth", "peer", "name", self.there],
                 ["ip", "link", "set", self.there, "netns", self.ns],
                 ["ip", "addr", "add", self.host + "/24", "dev", self.here],
                 ["ip", "link", "set", self.here, "up"],
                 ["ip", "netns", "exec", self.ns, "ip", "addr", "add", self.lan + "/24", "dev", self.there],
                 ["ip", "netns", "exec", self.ns, "ip", "link", "set", self.there, "up"],
                 ["ip", "netns", "exec", self.ns, "ip", "link", "set", "lo", "up"]]
        self.addresses = ["%s.%d" % (self.prefix, 10 + i) for i in range(extra)]
        steps += [["ip", "netns", "exec", self.ns, "ip", "addr", "add", a + "/24", "dev", self.there]
                  for a in self.addresses]
        for step in steps:
            done = run(*step)
            if done.returncode != 0:
                self.close()
                raise PermissionError(" ".join(step) + ": " + done.stderr.strip())

    def popen(self, args, **kw):
        return subprocess.Popen(["ip", "netns", "exec", self.ns] + args, start_new_session=True, **kw)

    def python(self, code, *args, timeout=300):
        return subprocess.run(["ip", "netns", "exec", self.ns, sys.executable, "-c", code] + list(args),
                              capture_output=True, text=True, timeout=timeout).stdout

    def close(self):
        run("ip", "link", "del", self.here)
        run("ip", "netns", "del", self.ns)


class LoopbackListener:
    """A TCP port on loopback that counts who connects and what they send."""

    def __init__(self):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(16)
        self.port = self.sock.getsockname()[1]
        self.connections, self.bytes = 0, b""
        self.running = True
        threading.Thread(target=self.serve, daemon=True).start()

    def serve(self):
        self.sock.settimeout(0.2)
        while self.running:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                continue
            self.connections += 1
            conn.settimeout(1)
            try:
                self.bytes += conn.recv(1 << 16)
            except OSError:
                pass
            conn.close()

    def close(self):
        self.running = False
        self.sock.close()


def http_get(app, path, headers=None, source=None):
    """Status and body of a GET on the application's HTTP port."""
    request = urllib.request.Request("http://127.0.0.1:%d%s" % (app.http, path), headers=headers or {})
    try:
        with urllib.request.urlopen(request, timeout=30) as r:
            return r.status, r.read().decode(errors="replace")
    except urllib.error.HTTPError as error:
        return error.code, error.read().decode(errors="replace")


def stream_key_to_the_callers_listeners(root, binary, lan):
    """The operator stored a key for its destination; a remote caller points
    the destination at its own listener on the LAN and starts the stream,
    then at a loopback one."""
    script = ('brv.exec("StreamingSetURL", "", "0,rtmp://192.0.2.50/live");\n'
              'brv.exec("StreamingSetKey", "", "0,%s");\n"ready"\n' % OPERATOR_KEY)
    app = PolicyApp(os.path.join(root, "stream"), binary, script)
    listener, ffmpeg_log = None, os.path.join(root, "rtmp-listener.log")
    loopback = LoopbackListener()
    try:
        if lan:
            with open(ffmpeg_log, "w") as log:
                listener = lan.popen(["ffmpeg", "-hide_banner", "-loglevel", "verbose", "-listen", "1",
                                      "-i", "rtmp://%s:1935/live/expected" % lan.lan, "-f", "null", "-"],
                                     stdout=log, stderr=subprocess.STDOUT)
            wait_for(lambda: "%s:1935" % lan.lan in run("ip", "netns", "exec", lan.ns, "ss", "-ltn").stdout, 20)
            status, body = http_get(app, "/api?Function=StreamingSetURL&Value=0,rtmp://%s:1935/live" % lan.lan)
            ok("a remote caller's destination on another host is set, and the answer says the key was left out",
               status == 200 and "left out" in body, (status, body))
            reply = app.function("StartStreaming", Value="0")
            ok("the stream to the caller's LAN listener starts", reply == "FUNCTION OK Completed", reply)
            reached = wait_for(lambda: "Unexpected stream" in PolicyApp.text(ffmpeg_log)
                               or "Input #0" in PolicyApp.text(ffmpeg_log), 30)
            ok("the LAN listener was reached", reached, PolicyApp.text(ffmpeg_log)[-600:])
            app.function("StopStreaming", Value="0")
            ok("the LAN listener never saw the operator's key", OPERATOR_KEY not in PolicyApp.text(ffmpeg_log),
               [line for line in PolicyApp.text(ffmpeg_log).splitlines() if "stream" in line.lower()][-3:])
        else:
            print("skip the stream key to a LAN listener: no network namespace here")
        # The operator's key back, then the loopback listener.
        target = "rtmp://127.0.0.1:%d/live" % loopback.port
        reply = app.function("StreamingSetURL", Value="0," + target)
        ok("a remote caller's loopback destination is refused with the rule",
           reply == "FUNCTION ER Unable to open " + target + RULE, reply)
        app.function("StartStreaming", Value="0")
        time.sleep(5)
        ok("the loopback listener saw no connection", loopback.connections == 0 and OPERATOR_KEY.encode()
           not in loopback.bytes, loopback.connections)
        ok("no log line holds the key", OPERATOR_KEY not in app.log())
        ok("the application lives", app.alive())
    finally:
        if listener:
            kill_group(listener)
        loopback.close()
        app.stop()


FORMS = [
    "srt://192.0.2.9:9000?streamid=#!::r=live/form-secret-1,m=request",
    "https://192.0.2.9/a.m3u8?access_token=form-secret-2&v=1",
    "https://192.0.2.9/b.m3u8?auth=form-secret-3",
    "https://192.0.2.9/c.m3u8?e=9&sig=form-secret-4",
    "https://192.0.2.9/d.m3u8?api_key=form-secret-5",
    "rtmp://192.0.2.9/live?streamkey=form-secret-6",
    "srt://192.0.2.9:9001?STREAMID=#!::r=live/form-secret-7,m=request",
    "https://192.0.2.9/e.m3u8?X-Amz-Signature=form-secret-8&signature=form-secret-9",
    "https://192.0.2.9/f.m3u8?apikey=form-secret-10&secret=form-secret-11",
    "https://192.0.2.9/g.m3u8#access_token=form-secret-12",
]
FORM_SECRETS = ["form-secret-%d" % i for i in range(1, 13)]


def secret_forms_everywhere(root, binary):
    app = PolicyApp(os.path.join(root, "forms"), binary)
    try:
        for address in FORMS:
            reply = app.function("AddInput", Value="Stream|" + address)
            ok("a remote input at %s is made" % re.split("[?#]", address)[0], reply == "FUNCTION OK Completed", reply)
        reply = app.function("AddInput", Value="Browser|http://viewer:browser-secret-7@192.0.2.9/page")
        ok("a remote Browser input with a login is made", reply == "FUNCTION OK Completed", reply)
        # On air, so the as-run log has them.
        for number in range(1, len(FORMS) + 2):
            app.function("CutDirect", Input=str(number))
        # A refused address shows its secret neither in the answer nor the log,
        # a password that holds "@" included.
        for refused in ("rtsp://cam:refusal-secret-8@127.0.0.1:8554/live",
                        "rtsp://cam:pa@ss-refusal-secret-8@127.0.0.1:8554/live"):
            reply = app.function("AddInput", Value="Stream|" + refused)
            ok("a refused address is answered masked", reply.startswith("FUNCTION ER")
               and "refusal-secret-8" not in reply and "rtsp://***@127.0.0.1:8554/live" in reply, reply)
        docs = app.presets
        app.function("SavePreset", Value=os.path.join(docs, "forms.brvp"))
        app.function("SavePreset", Value=os.path.join(docs, "forms.zaro"))
        wait_for(lambda: "access_token=***" in last_preset_text(app.data), 30)
        wait_for(lambda: "access_token=***" in http_get(app, "/asrun/csv")[1], 15)
        history = os.path.join(app.data, "history")
        places = {
            "/api": http_get(app, "/api")[1],
            "/statejson": http_get(app, "/statejson")[1],
            "/api/brivane": http_get(app, "/api/brivane")[1],
            "the as-run log": http_get(app, "/asrun/csv")[1] + http_get(app, "/asrun")[1],
            "the Last Preset": last_preset_text(app.data),
            "a preset": PolicyApp.text(os.path.join(docs, "forms.brvp")),
            # A zAro preset is for the other program, which connects with the
            # whole address: its titles are what people read.
            "a zAro preset's titles": " ".join(re.findall(r'Title="([^"]*)"',
                                                          PolicyApp.text(os.path.join(docs, "forms.zaro")))),
            "the preset history": "".join(PolicyApp.text(os.path.join(d, n)) for d, _s, names in os.walk(history)
                                          for n in names),
            "the log": app.log(),
        }
        for place, text in places.items():
            shown = [s for s in FORM_SECRETS if re.search(re.escape(s) + r"(?!\d)", text)]
            shown += [s for s in ("browser-secret-7", "refusal-secret-8") if s in text]
            ok("%s shows no secret of an address" % place, not shown, shown)
        ok("the state shows the masked forms", "streamid=***" in places["/api"]
           and "access_token=***&amp;v=1" in places["/api"] and "http://***@192.0.2.9/page" in places["/api"],
           places["/api"][:600])
        ok("the application lives", app.alive())
    finally:
        app.stop()


LAN_GET = r'''
import base64, http.client, sys
host, port, path, password, secret = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5]
for auth in (None, "admin:" + password):
    c = http.client.HTTPConnection(host, port, timeout=20)
    headers = {"Authorization": "Basic " + base64.b64encode(auth.encode()).decode()} if auth else {}
    c.request("GET", path, headers=headers)
    r = c.getresponse()
    print(r.status, "secret" if secret in r.read().decode(errors="replace") else "none")
'''


def macros_keep_their_keys(root, binary, lan):
    script = ('brv.exec("MacroRecordStart", "", "Recorded");\n'
              'brv.exec("AddInput", "", "Stream|rtmp://192.0.2.9/live/macro-key-42");\n'
              'brv.exec("MacroRecordStop", "", "");\n"recorded"\n')
    app = PolicyApp(os.path.join(root, "macros"), binary, script)
    try:
        settings = os.path.join(app.data, "settings.json")
        wait_for(lambda: "Recorded" in PolicyApp.text(settings), 30)
        ok("the recorded macro is in the settings", "Recorded" in PolicyApp.text(settings))
        ok("settings.json holds no recorded key", "macro-key-42" not in PolicyApp.text(settings))
        status, body = http_get(app, "/automation/macros")
        ok("GET /automation/macros serves the macro without its key", status == 200 and "Recorded" in body
           and "macro-key-42" not in body and "rtmp://192.0.2.9/live/***" in body, (status, body[:300]))
        if lan:
            answers = lan.python(LAN_GET, lan.host, str(app.http), "/automation/macros", WEB_PASSWORD,
                                 "macro-key-42").split()
            ok("from the LAN it needs the web login, and with it serves no key",
               answers == ["401", "none", "200", "none"], answers)
        else:
            print("skip the web login of /automation/macros from the LAN: no network namespace here")
        # The macro still plays the whole address.
        reply = app.function("MacroPlay", Value="Recorded")
        ok("the macro plays", reply == "FUNCTION OK Completed", reply)
        ok("the application lives", app.alive())
    finally:
        app.stop()
    ok("settings.json holds no recorded key after the shutdown",
       "macro-key-42" not in PolicyApp.text(os.path.join(app.data, "settings.json")))


GUESSES = r'''
import base64, http.client, json, socket, sys, time
host, port, password = sys.argv[1], int(sys.argv[2]), sys.argv[3]
sources = sys.argv[4].split(",")
def ask(source, pw):
    c = http.client.HTTPConnection(host, port, timeout=20, source_address=(source, 0))
    auth = base64.b64encode(("admin:" + pw).encode()).decode()
    c.request("GET", "/api", headers={"Authorization": "Basic " + auth})
    r = c.getresponse()
    r.read()
    return r.status, int(r.getheader("Retry-After") or 1)
def get(source, pw):
    return ask(source, pw)[0]
def get_in_turn(source, pw, limit):
    """A newcomer takes its turn: it asks again after each 429's
    Retry-After, for at most `limit` seconds."""
    end, tries = time.monotonic() + limit, 0
    while True:
        status, wait = ask(source, pw)
        tries += 1
        if status != 429 or time.monotonic() + wait > end:
            return status, tries
        time.sleep(wait)
known = get(sources[0], password)
statuses = [get(s, "wrong-%d" % n) for n in range(9) for s in sources[1:41]]
known_after = get(sources[0], password)
unknown_right, tries = get_in_turn(sources[41], password, 30)
print(json.dumps({"known_first": known, "statuses": statuses, "known_after": known_after,
                  "unknown_right": unknown_right, "unknown_tries": tries}))
'''


def guesses_from_forty_addresses(root, binary, lan):
    if not lan:
        print("skip the guesses from 40 addresses: no network namespace here")
        return
    app = PolicyApp(os.path.join(root, "guesses"), binary)
    try:
        out = lan.python(GUESSES, lan.host, str(app.http), WEB_PASSWORD, ",".join(lan.addresses))
        result = json.loads(out)
        statuses = result["statuses"]
        print("info 360 wrong logins from 40 addresses: %d answered 401, %d answered 429"
              % (statuses.count(401), statuses.count(429)), flush=True)
        ok("a client logs in from the LAN", result["known_first"] == 200, result["known_first"])
        ok("360 wrong logins from 40 addresses are mostly refused before the password is tried",
           statuses.count(401) <= 40 and statuses.count(429) >= 320, (statuses.count(401), statuses.count(429)))
        ok("the client that logged in keeps its access", result["known_after"] == 200, result["known_after"])
        ok("a new client with the right password logs in on its turn within 30 s of the guesses",
           result["unknown_right"] == 200, (result["unknown_right"], result["unknown_tries"]))
        login = base64.b64encode(("admin:" + WEB_PASSWORD).encode()).decode()
        status, _body = http_get(app, "/", {"Authorization": "Basic " + login})
        ok("a program of this machine logs in while others guess", status == 200, status)
        ok("the application lives", app.alive())
    finally:
        app.stop()


def main():
    binary = program_argument()
    with tempfile.TemporaryDirectory(prefix="brv-secrets-") as root:
        lan = None
        if os.geteuid() == 0:
            try:
                lan = Lan(extra=42)
            except PermissionError as error:
                print("skip the LAN checks: no network namespace here (%s)" % error)
        else:
            print("skip the LAN checks: a network namespace needs root")
        try:
            stream_key_to_the_callers_listeners(root, binary, lan)
            secret_forms_everywhere(root, binary)
            macros_keep_their_keys(root, binary, lan)
            guesses_from_forty_addresses(root, binary, lan)
        finally:
            if lan:
                lan.close()
    print("PASS" if GOOD else "FAILED")
    return 0 if GOOD else 1


if __name__ == "__main__":
    sys.exit(main())
