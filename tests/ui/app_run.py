"""Runs the application once with a harness script and a closing snapshot,
under its own Xvfb unless a display is set, and returns the lines the script
printed ("[log] ...", "[popup] ...") and its exit code."""
import os
import subprocess


def run_with_snapshot(binary, data, script, snapshot, timeout=150):
    env = dict(os.environ, BRV_TEST="1", XDG_CONFIG_HOME=data)
    args = [binary, "--user-data", data, "--eval", script, "--snapshot", snapshot,
            "--quit-after-snapshot"]
    if os.environ.get("DISPLAY"):
        env["QT_QPA_PLATFORM"] = "xcb"
        command = args
    else:
        command = ["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24"] + args
    run = subprocess.run(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                         timeout=timeout, text=True)
    return [l for l in run.stdout.splitlines() if l.startswith("[")], run.returncode
