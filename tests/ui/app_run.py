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


def start_app(binary, data, script, snapshot, extra_env=None):
    """Starts the application with a harness script and a closing snapshot,
    as run_with_snapshot does, and returns the process with its standard
    output as a text pipe, so a check can talk to it while it runs. The
    caller ends it by its process id."""
    env = dict(os.environ, BRV_TEST="1", XDG_CONFIG_HOME=data, **(extra_env or {}))
    args = [binary, "--user-data", data, "--eval", script, "--snapshot", snapshot,
            "--quit-after-snapshot"]
    if os.environ.get("DISPLAY"):
        env["QT_QPA_PLATFORM"] = "xcb"
        command = args
    else:
        command = ["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24"] + args
    return subprocess.Popen(command, env=env, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, text=True)
