"""Runs the application with a harness script and a closing snapshot, under
its own Xvfb unless a display is set: once to the end (the lines the script
printed, "[log] ...", "[popup] ...", and its exit code), or started so that
a check can talk to it while it runs. A data folder without settings gets
settings that put every listener on a free port of its own."""
import os
import socket
import subprocess
import sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from outside_kit import free_port, write_settings  # noqa: E402


def _command(binary, data, script, snapshot, extra_env):
    if not os.path.exists(os.path.join(data, "settings.json")):
        write_settings(data)
    env = dict(os.environ, BRV_TEST="1", XDG_CONFIG_HOME=data, **(extra_env or {}))
    args = [binary, "--user-data", data, "--eval", script, "--snapshot", snapshot,
            "--quit-after-snapshot"]
    if os.environ.get("DISPLAY"):
        env["QT_QPA_PLATFORM"] = "xcb"
        return args, env
    return ["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24"] + args, env


def run_with_snapshot(binary, data, script, snapshot, timeout=150, extra_env=None):
    command, env = _command(binary, data, script, snapshot, extra_env)
    run = subprocess.run(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                         timeout=timeout, text=True)
    return [l for l in run.stdout.splitlines() if l.startswith("[")], run.returncode


def start_app(binary, data, script, snapshot, extra_env=None):
    """The running application with its standard output as a text pipe; the
    caller ends it by its process id."""
    command, env = _command(binary, data, script, snapshot, extra_env)
    return subprocess.Popen(command, env=env, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, text=True)


if __name__ == "__main__":
    print("tests/ui/app_run.py is a module of the outside checks of the windows, imported by them: it is no program to run", file=sys.stderr)
    sys.exit(2)
