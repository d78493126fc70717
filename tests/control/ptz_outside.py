#!/usr/bin/env python3
"""Checks PTZ camera control from outside, against tools/fake_ptz_camera.py.

The fake camera listens on free UDP and HTTP ports U and H. The application
starts under Xvfb with a preset of five Colour inputs: 1 a "Sony VISCA over
IP" camera at 127.0.0.1:U with tally on, 2 a "Panasonic CGI PTZ" camera at
127.0.0.1:H, 3 without PTZ settings (digital PTZ), 4 on program. Over TCP:

  1. PTZZoomIn Input=1&Value=0.5: the camera gets a datagram ending in
     81 01 04 07 24 FF.
  2. Cut Input=1: the camera gets the tally-on message 81 01 7E 01 0A 00 02 FF
     exactly once (a second later still once).
  3. PTZMoveRight Input=2&Value=0.5: GET /cgi-bin/aw_ptz?cmd=%23PTS7550&res=1.
  4. Input 3: PTZZoomIn Value=0.5, a second (or until zoomX passes 1.2 on a
     loaded machine), PTZZoomStop: zoomX above 1.2,
     unchanged half a second later; PTZHome: zoom 1 again.
  5. Input 5, a VISCA camera at no-such-host.invalid: PTZHome answers at
     once and the log has "PTZ: unknown camera address" once.

    python3 tests/control/ptz_outside.py build/brivane
"""
import json
import os
import socket
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")
sys.path.insert(0, os.path.join(ROOT, "tools"))
from outside_kit import Tcp, check, free_port, own_ports, program_argument, stop_tree, wait_for  # noqa: E402


def colour(n, colour_hex, ptz=None):
    entry = {"key": "in-%d" % n, "number": n, "title": "Cam %d" % n, "type": "Colour",
             "source": {"colour": colour_hex}}
    if ptz:
        entry["ptz"] = ptz
    return entry


def stop(proc):
    # The application runs under xvfb-run: stopping only the script would
    # leave the application and its X server running.
    stop_tree(proc)


def main():
    binary = program_argument()
    good = True
    with tempfile.TemporaryDirectory() as folder:
        udp, http = free_port(socket.SOCK_DGRAM), free_port()
        camera_out = os.path.join(folder, "camera.txt")
        camera_file = open(camera_out, "w")
        camera = subprocess.Popen([sys.executable, os.path.join(ROOT, "tools", "fake_ptz_camera.py"),
                                   "--udp", str(udp), "--http", str(http)],
                                  stdout=camera_file, stderr=subprocess.STDOUT)

        def lines():
            with open(camera_out) as f:
                return [l.strip() for l in f if l.strip()]

        data = os.path.join(folder, "data")
        os.makedirs(data)
        tcp_port = free_port()
        with open(os.path.join(data, "settings.json"), "w") as f:
            json.dump(own_ports({"web": {"tcpPort": tcp_port, "port": free_port()}}), f)
        preset = os.path.join(folder, "ptz.brvp")
        with open(preset, "w") as f:
            json.dump({"format": "Brivane-preset", "version": "1.0.30", "state": {
                "active": "in-4", "preview": "in-3", "inputs": [
                    colour(1, "#FF0000", {"deviceType": "Sony VISCA over IP", "address": "127.0.0.1:%d" % udp,
                                          "tally": True}),
                    colour(2, "#00FF00", {"deviceType": "Panasonic CGI PTZ", "address": "127.0.0.1:%d" % http}),
                    colour(3, "#0000FF"),
                    colour(4, "#FFFFFF"),
                    colour(5, "#000000", {"deviceType": "Sony VISCA over IP", "address": "no-such-host.invalid"})]}}, f)
        env = dict(os.environ, QT_QPA_PLATFORM="xcb")
        app_out = open(os.path.join(folder, "app.txt"), "w")
        app = subprocess.Popen(["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24", binary, "--user-data", data,
                                preset], env=env, cwd=folder, stdout=app_out, stderr=subprocess.STDOUT)
        log = os.path.join(data, "logs", "brivane.log")

        def log_text():
            return open(log).read() if os.path.exists(log) else ""

        try:
            if not wait_for(lambda: "READY" in lines(), 20):
                raise SystemExit("the fake camera did not start")
            if not wait_for(lambda: "Brivane is running" in log_text(), 90):
                raise SystemExit("the application did not start")
            tcp = Tcp(tcp_port)
            if not wait_for(lambda: tcp.ask("XMLTEXT zaro/inputs/input[5]/@title") == "XMLTEXT OK Cam 5", 30):
                raise SystemExit("the preset did not load")
            # The tally of the start (input 1 off program) has reached the camera.
            wait_for(lambda: any(l.endswith("81 01 7E 01 0A 00 03 FF") for l in lines()), 10)

            # 1. VISCA over IP.
            count = len(lines())
            reply = tcp.ask("FUNCTION PTZZoomIn Input=1&Value=0.5")
            wait_for(lambda: len(lines()) > count, 5)
            new = lines()[count:]
            good &= check("PTZZoomIn over VISCA", reply == "FUNCTION OK Completed"
                          and any(l.startswith("UDP 01 00 00 06") and l.endswith("81 01 04 07 24 FF") for l in new),
                          (reply, new))

            # 2. Tally on once.
            count = len(lines())
            reply = tcp.ask("FUNCTION Cut Input=1")

            def ons():
                return [l for l in lines()[count:] if l.endswith("81 01 7E 01 0A 00 02 FF")]
            wait_for(lambda: ons(), 10)
            time.sleep(1.5)  # any second message would follow within frames
            ons = ons()
            good &= check("tally on once", reply == "FUNCTION OK Completed" and len(ons) == 1, lines()[count:])

            # 3. Panasonic over HTTP.
            count = len(lines())
            reply = tcp.ask("FUNCTION PTZMoveRight Input=2&Value=0.5")
            wanted = "HTTP GET /cgi-bin/aw_ptz?cmd=%23PTS7550&res=1"
            wait_for(lambda: wanted in lines()[count:], 5)
            good &= check("PTZMoveRight over HTTP", reply == "FUNCTION OK Completed" and wanted in lines()[count:],
                          (reply, lines()[count:]))

            # 4. Digital PTZ moves on its tick until stopped.
            zoom = "zaro/inputs/input[3]/position/@zoomX"
            replies = [tcp.ask("FUNCTION PTZZoomIn Input=3&Value=0.5")]
            # About a second on an idle machine; a loaded one ticks late.
            time.sleep(1)

            def zoomed():
                r = tcp.ask("XMLTEXT " + zoom)
                return r.startswith("XMLTEXT OK") and float(r.split()[-1]) > 1.2
            wait_for(zoomed, 20)
            replies.append(tcp.ask("FUNCTION PTZZoomStop Input=3"))
            first = tcp.ask("XMLTEXT " + zoom)
            time.sleep(0.5)
            second = tcp.ask("XMLTEXT " + zoom)
            value = float(first.split()[-1]) if first.startswith("XMLTEXT OK") else 0
            good &= check("digital zoom above 1.2, then still",
                          replies == ["FUNCTION OK Completed"] * 2 and value > 1.2 and first == second,
                          (replies, first, second))
            reply = tcp.ask("FUNCTION PTZHome Input=3")
            home = tcp.ask("XMLTEXT " + zoom)
            # The state leaves out a position at its defaults (zoom 1, centred).
            good &= check("PTZHome", reply == "FUNCTION OK Completed" and home in ("XMLTEXT OK 1", "XMLTEXT ER"),
                          home)

            # 5. An unresolvable camera name never holds the call.
            started = time.time()
            reply = tcp.ask("FUNCTION PTZHome Input=5")
            took = time.time() - started
            good &= check("unresolvable camera: the call answers at once",
                          reply == "FUNCTION OK Completed" and took < 5, (reply, round(took, 2)))
            wait_for(lambda: "PTZ: unknown camera address" in log_text(), 30)
            good &= check("unresolvable camera logged once",
                          log_text().count("PTZ: unknown camera address no-such-host.invalid") == 1, "brivane.log")
        finally:
            stop(app)
            app_out.close()
            stop(camera)
            camera_file.close()
    print("all checks passed" if good else "SOME CHECKS FAILED")
    return 0 if good else 1


if __name__ == "__main__":
    sys.exit(main())
