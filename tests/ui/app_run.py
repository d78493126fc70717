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


def start(binary, data, script, screen="1920x1080x24"):
    """Starts the application with a harness script and returns the running
    process (its stdout a pipe of text lines); stop it with stop()."""
    env = dict(os.environ, BRV_TEST="1", XDG_CONFIG_HOME=data)
    args = [binary, "--user-data", data, "--eval", script]
    if os.environ.get("DISPLAY"):
        env["QT_QPA_PLATFORM"] = "xcb"
        command = args
    else:
        command = ["xvfb-run", "-a", "-s", "-screen 0 " + screen] + args
    # A session of its own, so stop() reaches xvfb-run's children by the
    # group of the one process it started.
    return subprocess.Popen(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                            text=True, start_new_session=True)


def stop(process, timeout=20):
    """Ends the process started by start() by its id (SIGTERM to its process
    group, SIGKILL when it does not end)."""
    import signal
    if process.poll() is None:
        try:
            os.killpg(process.pid, signal.SIGTERM)
            process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
        except ProcessLookupError:
            pass
