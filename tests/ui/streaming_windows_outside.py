#!/usr/bin/env python3
"""The streaming and recording windows from outside the running application.

A private nginx with the RTMP module listens on 127.0.0.1 (a free port,
its pid and logs in a temporary folder). The application runs under its
own Xvfb with streaming_windows_outside.js: Stream 1 gets "Custom RTMP
Server" rtmp://127.0.0.1:P/live with the key "k3y-secret" typed into
Streaming Settings, its Streaming Quality dialog is opened and saved, and
it is started there; the row must read "On air" within 10 s and ffprobe must read
h264 from rtmp://127.0.0.1:P/live/k3y-secret. Neither the Streaming Status
window's texts, nor the saved streaming log, nor the application's output
may show the key. Recording Setup cancelled leaves the recorder's format
as it was, accepted stores the change; the External Output window opens
and closes through its id's toggle. nginx and the application are stopped
by their process ids.

    python3 tests/ui/streaming_windows_outside.py build/brivane
"""
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from outside_kit import free_port, own_ports, program_argument  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
MODULE = "/usr/lib/nginx/modules/ngx_rtmp_module.so"
GOOD = [True]


def check(name, ok, detail=""):
    print(("ok   " if ok else "FAIL ") + name + ": " + str(detail)[:300])
    GOOD[0] = GOOD[0] and bool(ok)
    return ok


def wait_for(predicate, seconds):
    end = time.time() + seconds
    while time.time() < end:
        if predicate():
            return True
        time.sleep(0.1)
    return predicate()


def stop(proc, pid):
    try:
        os.kill(pid, signal.SIGTERM)
    except ProcessLookupError:
        return
    try:
        proc.wait(timeout=20)
    except subprocess.TimeoutExpired:
        os.kill(pid, signal.SIGKILL)
        proc.wait(timeout=10)


def main():
    if not shutil.which("nginx") or not os.path.exists(MODULE):
        print("nginx with the RTMP module is not installed")
        return 77
    binary = program_argument()
    folder = tempfile.mkdtemp(prefix="brv_streaming_")
    port = free_port()
    os.makedirs(os.path.join(folder, "logs"))
    with open(os.path.join(folder, "nginx.conf"), "w") as f:
        f.write("load_module %s;\ndaemon off;\npid %s/nginx.pid;\nerror_log %s/logs/error.log;\n"
                "events { worker_connections 64; }\n"
                "rtmp { server { listen 127.0.0.1:%d; application live { live on; } } }\n"
                % (MODULE, folder, folder, port))
    nginx = subprocess.Popen(["nginx", "-p", folder, "-c", os.path.join(folder, "nginx.conf")],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    url = "rtmp://127.0.0.1:%d/live" % port

    def listening():
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return True
        except OSError:
            return False

    app = None
    try:
        # nginx may take long to start on a loaded machine; one that ended
        # is not waited for.
        wait_for(lambda: listening() or nginx.poll() is not None, 60)
        if not check("nginx listens", listening(), port):
            return 1
        data = os.path.join(folder, "data")
        rec = os.path.join(folder, "rec")
        os.makedirs(data)
        with open(os.path.join(data, "settings.json"), "w") as f:
            json.dump(own_ports({"web": {"tcpEnabled": False, "enabled": False},
                       "display": {"outputSize": "640x360", "frameRate": "PAL 25p"},
                       "recording": {"folder": rec, "recorders": [{"format": "MP4"}, {"format": "MP4"}]}}), f)
        with open(os.path.join(HERE, "streaming_windows_outside.js")) as f:
            script = f.read().replace("%DIR%", folder).replace("%URL%", url)
        path = os.path.join(folder, "script.js")
        with open(path, "w") as f:
            f.write(script)
        preset = os.path.join(ROOT, "tests", "outputs", "data", "red_program.brvp")
        inner = 'echo "pid $$"; exec "$0" "$@"'
        out_path = os.path.join(folder, "app.out")
        with open(out_path, "w") as out:
            app = subprocess.Popen(["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24", "sh", "-c", inner, binary,
                                    "--user-data", data, "--eval", path, preset],
                                   env=dict(os.environ, BRV_TEST="1", QT_QPA_PLATFORM="xcb"), stdout=out,
                                   stderr=subprocess.STDOUT, start_new_session=True)
        wait_for(lambda: open(out_path).readline().startswith("pid "), 30)
        app_pid = int(open(out_path).readline().split()[1])
        on_air = wait_for(lambda: "[log] on air" in open(out_path).read(), 120)
        check("the stream row reads On air", "[log] on air true" in open(out_path).read(), on_air)
        probe = subprocess.run(["ffprobe", "-v", "error", "-rw_timeout", "15000000", "-select_streams", "v:0",
                                "-show_entries", "stream=codec_name", "-of", "csv=p=0", url + "/k3y-secret"],
                               capture_output=True, text=True, timeout=60)
        check("ffprobe reads h264 from the server", probe.stdout.strip() == "h264", probe.stdout + probe.stderr)
        open(os.path.join(folder, "probed"), "w").close()
        wait_for(lambda: "[log] finished" in open(out_path).read(), 120)
        output = open(out_path).read()
        lines = [l for l in output.splitlines() if l.startswith("[log]")]
        for line in lines:
            print("  " + line[:200])
        check("server and key typed into the window", "[log] typed true true" in lines, "")
        check("the Streaming Quality dialog opened", "[log] quality dialog true" in lines, "")
        status = [l for l in lines if l.startswith("[log] status texts")]
        check("Streaming Status shows the stream", status and "Stream 1:" in status[0], status)
        check("Streaming Status does not show the key", status and "k3y-secret" not in status[0], "")
        log_file = os.path.join(rec, "Brivane Streaming Log.txt")
        saved = open(log_file).read() if os.path.exists(log_file) else None
        check("the saved streaming log", saved is not None and "FFmpeg:" in saved, log_file)
        check("the saved log does not show the key", saved is not None and "k3y-secret" not in saved, "")
        check("the application's output does not show the key", "k3y-secret" not in output, "")
        check("Recording Setup: Cancel keeps the settings", '[log] after cancel "MP4"' in lines, "")
        check("Recording Setup: OK stores them", '[log] after ok "FFMPEG"' in lines, "")
        with open(os.path.join(data, "settings.json")) as f:
            stored = json.load(f)
        check("settings.json holds the accepted change",
              stored.get("recording", {}).get("recorders", [{}])[0].get("format") == "FFMPEG", "")
        check("externalInfo toggles open", "[log] external open true" in lines, "")
        check("externalInfo toggles closed", "[log] external closed true" in lines, "")
    finally:
        if app is not None:
            try:
                pid = int(open(os.path.join(folder, "app.out")).readline().split()[1])
                stop(app, pid)
            except (ValueError, IndexError, OSError):
                app.kill()
        stop(nginx, nginx.pid)
    if GOOD[0]:
        shutil.rmtree(folder, ignore_errors=True)
    else:
        print("kept " + folder)
    return 0 if GOOD[0] else 1


if __name__ == "__main__":
    sys.exit(main())
