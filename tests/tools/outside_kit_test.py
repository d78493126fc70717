#!/usr/bin/env python3
"""tools/outside_kit.py against small stand-ins, each in a child Python of its
own: api_json waits out a 503 "Busy" and returns the document, fails the
check when every answer of its whole wait is a 503 (a GUI thread stuck for
good answers nothing else: no skip), and fails naming the status of any
other answer (no JSON error); a check leaves nothing running: a
process whose parent ended is named, stopped and fails the check, and a
start that races the check's end either does not start or is stopped; the
settings of applications started side by side give each listener a port of
its own and keep what the check set; the wait for an application's log
line gives up at once when the application has ended."""

import json
import os
import signal
import subprocess
import sys
import textwrap
import time
import unittest

TOOLS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools")

SERVER = """
import http.server, json, sys, threading, time
sys.path.insert(0, %(tools)r)
from outside_kit import api_json

answers = %(answers)r
asked = []

class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        status, body = answers[min(len(asked), len(answers) - 1)]
        asked.append(self.path)
        self.send_response(status)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body.encode())

    def log_message(self, *args):
        pass

server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
threading.Thread(target=server.serve_forever, daemon=True).start()
document = api_json(server.server_port, "/api/brivane", seconds=%(seconds)r)
print("document", json.dumps(document), "after", len(asked))
"""


def alive(pid):
    try:
        return open("/proc/%d/stat" % pid).read().rsplit(")", 1)[1].split()[0] != "Z"
    except (OSError, IndexError):
        return False


def run(source, timeout=60, env=None):
    return subprocess.run([sys.executable, "-c", source], capture_output=True, text=True,
                          timeout=timeout, env=env)


class ApiJson(unittest.TestCase):
    def answered(self, answers, seconds=20):
        return run(SERVER % {"tools": TOOLS, "answers": answers, "seconds": seconds})

    def test_a_busy_answer_is_waited_out(self):
        done = self.answered([(503, "Busy"), (503, "Busy"), (200, '{"outputs": {}}')])
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertIn('document {"outputs": {}} after 3', done.stdout)

    def test_only_busy_answers_for_the_whole_wait_fail_the_check(self):
        done = self.answered([(503, "Busy")], seconds=2)
        self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
        self.assertRegex(done.stdout, r"FAIL /api/brivane answered HTTP 503 Busy to every request for \d+ s")
        self.assertIn("never answered", done.stdout)
        self.assertNotIn("document", done.stdout)
        self.assertNotIn("JSONDecodeError", done.stderr)

    def test_another_status_or_no_json_fails_naming_it(self):
        for answers, named in (([(500, "Internal")], "answered HTTP 500"),
                               ([(200, "not json")], "answered HTTP 200")):
            done = self.answered(answers)
            self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
            self.assertIn("FAIL /api/brivane " + named, done.stdout)
            self.assertNotIn("JSONDecodeError", done.stderr)


class OwnPorts(unittest.TestCase):
    """Settings for applications started side by side: every listener on a
    port of its own, nothing the check set changed."""

    def test_every_listener_gets_a_port_no_other_application_has(self):
        done = run(textwrap.dedent("""
            import json, sys
            sys.path.insert(0, %r)
            from outside_kit import own_ports
            given = {"web": {"tcpPort": 20000, "enabled": False}, "ext": {"osc": {"enabled": True}}}
            print(json.dumps([own_ports(), own_ports(given), given]))
            """ % TOOLS))
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        first, second, given = json.loads(done.stdout.splitlines()[-1])
        ports = []
        for settings in (first, second):
            web, osc = settings["web"], settings["ext"]["osc"]
            ports += [web["tcpPort"], web["port"], web["callPort"], osc["port"]]
        self.assertEqual(len(set(ports)), 8, ports)
        self.assertEqual(second["web"]["tcpPort"], 20000)
        self.assertIs(second["web"]["enabled"], False)
        self.assertIs(second["ext"]["osc"]["enabled"], True)
        self.assertEqual(given, {"web": {"tcpPort": 20000, "enabled": False}, "ext": {"osc": {"enabled": True}}})


class WaitRunning(unittest.TestCase):
    """The wait for an application's log line: found while it runs, given
    up at once when the application has ended without it."""

    def test_an_application_that_ended_is_not_waited_for(self):
        done = run(textwrap.dedent("""
            import os, subprocess, sys, tempfile, time
            sys.path.insert(0, %r)
            from outside_kit import wait_running
            log = os.path.join(tempfile.mkdtemp(), "brivane.log")
            up = subprocess.Popen(["sh", "-c", "sleep 0.3; echo 'Brivane is running' > " + log
                                   + "; exec sleep 30"])
            found = wait_running(up, log, 60)
            up.kill()
            up.wait()
            os.remove(log)
            gone = subprocess.Popen(["sh", "-c", "sleep 0.3; exit 3"])
            start = time.monotonic()
            print(found, wait_running(gone, log, 60), round(time.monotonic() - start))
            """ % TOOLS))
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertEqual(done.stdout.split()[-3:], ["True", "False", "0"], done.stdout)


class WaitOrStop(unittest.TestCase):
    """A check's closing wait for its application: the application's own end
    in a normal run; none when the check's starter is gone."""

    CHECK = textwrap.dedent("""
        import os, subprocess, sys, time
        sys.path.insert(0, %r)
        from outside_kit import wait_or_stop
        app = subprocess.Popen(["sh", "-c", %r], start_new_session=True)
        print("app", app.pid, flush=True)
        try:
            time.sleep(float(sys.argv[1]))
        finally:
            print("status", wait_or_stop(app, 600), flush=True)
        """)

    def test_a_normal_run_waits_for_the_applications_own_end(self):
        done = subprocess.run([sys.executable, "-c", self.CHECK % (TOOLS, "sleep 0.5; exit 5"), "0"],
                              capture_output=True, text=True, timeout=120)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertIn("status 5", done.stdout)

    def test_a_check_whose_starter_is_gone_stops_its_application_at_once(self):
        # The starter stands for ctest or a CI runner killed with SIGKILL:
        # the check hears of it through its death signal while its
        # application would run for ten minutes.
        starter = subprocess.Popen(
            [sys.executable, "-c", "import subprocess, sys, time\n"
             "subprocess.Popen(sys.argv[1:])\ntime.sleep(600)", sys.executable, "-c",
             self.CHECK % (TOOLS, "trap 'exit 0' TERM; sleep 600 & wait"), "600"],
            stdout=subprocess.PIPE, text=True)
        started = []
        try:
            app = int(starter.stdout.readline().split()[1])
            with open("/proc/%d/stat" % app) as f:
                started = [app, int(f.read().rsplit(")", 1)[1].split()[1])]  # and the check
            starter.kill()
            starter.wait()
            end = time.monotonic() + 60
            while any(alive(pid) for pid in started) and time.monotonic() < end:
                time.sleep(0.1)
            self.assertEqual([pid for pid in started if alive(pid)], [],
                             "the application or the check still runs after 60 s")
        finally:
            starter.kill()
            starter.wait()
            starter.stdout.close()
            for pid in started:
                if alive(pid):
                    os.kill(pid, signal.SIGKILL)
            if started:
                try:
                    os.killpg(started[0], signal.SIGKILL)  # what the application started
                except ProcessLookupError:
                    pass

    def test_a_check_re_parented_without_the_death_signal_stops_its_application_at_once(self):
        # The death signal does not always come (it follows the thread that
        # started the check, and a check may be moved under another parent):
        # a check that sees its parent change knows its starter is gone.
        check = textwrap.dedent("""
            import ctypes, os, subprocess, sys, time
            sys.path.insert(0, %r)
            from outside_kit import wait_or_stop
            ctypes.CDLL(None).prctl(1, 0, 0, 0, 0)  # no death signal
            starter = os.getppid()
            app = subprocess.Popen(["sh", "-c", "trap 'exit 0' TERM; sleep 600 & wait"],
                                   start_new_session=True)
            print("app", app.pid, flush=True)
            while os.getppid() == starter:
                time.sleep(0.05)
            print("status", wait_or_stop(app, 600), flush=True)
            """) % TOOLS
        starter = subprocess.Popen(
            [sys.executable, "-c", "import subprocess, sys, time\n"
             "subprocess.Popen(sys.argv[1:])\ntime.sleep(600)", sys.executable, "-c", check],
            stdout=subprocess.PIPE, text=True)
        started = []
        try:
            app = int(starter.stdout.readline().split()[1])
            with open("/proc/%d/stat" % app) as f:
                started = [app, int(f.read().rsplit(")", 1)[1].split()[1])]  # and the check
            starter.kill()
            starter.wait()
            end = time.monotonic() + 60
            while any(alive(pid) for pid in started) and time.monotonic() < end:
                time.sleep(0.1)
            self.assertEqual([pid for pid in started if alive(pid)], [],
                             "the application or the check still runs after 60 s: the check waited for "
                             "a graceful end its gone starter will never see")
            self.assertEqual(starter.stdout.read().split(), ["status", "0"])
        finally:
            starter.kill()
            starter.wait()
            starter.stdout.close()
            for pid in started:
                if alive(pid):
                    os.kill(pid, signal.SIGKILL)
            if started:
                try:
                    os.killpg(started[0], signal.SIGKILL)
                except ProcessLookupError:
                    pass


class Progress(unittest.TestCase):
    """A benchmark's progress lines, and its end at its bound with what it
    started stopped."""

    def test_progress_lines_name_the_phase_and_the_bound_ends_the_run(self):
        done = run(textwrap.dedent("""
            import subprocess, sys, time
            sys.path.insert(0, %r)
            from outside_kit import progress_phase, stop_tree, watch_progress
            watch_progress("tiny_bench.py", every=1)
            progress_phase("round 1 of 3")
            app = subprocess.Popen(["sleep", "600"])
            print("app", app.pid, flush=True)
            try:
                time.sleep(60)
            finally:
                stop_tree(app)
            """) % TOOLS, env=dict(os.environ, BRV_BENCH_BOUND="3"))
        self.assertEqual(done.returncode, 128 + signal.SIGTERM, done.stdout + done.stderr)
        self.assertRegex(done.stderr, r"\[progress\] tiny_bench.py: [12] s, round 1 of 3 for [0-9]+ s; load [0-9.]+ on "
                                      r"[0-9]+ processors")
        self.assertRegex(done.stdout, r"\[progress\] tiny_bench.py stopped at its bound of 3 s, in round 1 of 3: "
                                      r"(the machine was too busy|not finished although)")
        self.assertFalse(alive(int(done.stdout.split()[1])), "what the benchmark started is stopped")


class LogCountTest(unittest.TestCase):
    """A count in the application's log is whole while the log is rotated
    past its size bound, once or twice between two looks."""

    def test_the_count_holds_across_rotations(self):
        done = run(textwrap.dedent("""
            import os, sys, tempfile
            sys.path.insert(0, %r)
            from outside_kit import LogCount
            folder = tempfile.mkdtemp()
            log, rotated = os.path.join(folder, "brivane.log"), os.path.join(folder, "brivane.1.log")

            def write(text):
                with open(log, "a") as f:
                    f.write(text)

            def rotate():
                if os.path.exists(rotated):
                    os.remove(rotated)
                os.rename(log, rotated)
                write("")

            write("before the count: refused\\n")
            count = LogCount(log, "refused")
            seen = []
            write("a refused\\nb refu")
            seen.append(count.count())  # a line's start waits for its end
            write("sed\\n")
            rotate()
            write("c refused\\n")
            seen.append(count.count())
            rotate()  # twice between two looks: the middle file is read from its rotated name
            write("d refused\\nno\\n")
            rotate()
            write("e refused\\nf refused")
            seen.append(count.count())
            print(seen)
            """ % TOOLS))
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertEqual(done.stdout.split("\n")[-2], "[1, 3, 5]", done.stdout)


class LeftRunning(unittest.TestCase):
    def test_what_a_check_leaves_running_is_named_stopped_and_fails_it(self):
        done = run(textwrap.dedent("""
            import subprocess, sys, time
            sys.path.insert(0, %r)
            import outside_kit
            # Its parent ends at once: the sleep comes to the check.
            subprocess.Popen(["sh", "-c", "sleep 300 & echo $! > %s; exit 0"]).wait()
            print("check done")
            """ % (TOOLS, os.path.join(self.folder, "pid"))))
        self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
        self.assertIn("FAIL left running by the check:", done.stderr)
        self.assertIn("sleep 300", done.stderr)
        pid = int(open(os.path.join(self.folder, "pid")).read())
        self.assertFalse(os.path.exists("/proc/%d" % pid) and
                         open("/proc/%d/stat" % pid).read().split(")")[-1].split()[0] != "Z")

    def test_a_check_whose_output_reader_is_gone_still_stops_what_it_left(self):
        # ctest ended: the check's standard output is a pipe nobody reads,
        # and a stop signal ends it with an orphan left to the sweep.
        pid_file = os.path.join(self.folder, "pid")
        read_end, write_end = os.pipe()
        with open(os.path.join(self.folder, "stderr"), "w+") as stderr:
            check = subprocess.Popen([sys.executable, "-c", textwrap.dedent("""
                import subprocess, sys, time
                sys.path.insert(0, %r)
                import outside_kit
                subprocess.Popen(["sh", "-c", "sleep 300 & echo $! > %s; exit 0"]).wait()
                while True:
                    print("still checking")
                    time.sleep(0.1)
                """ % (TOOLS, pid_file))], stdout=write_end, stderr=stderr)
            os.close(write_end)
            while not os.path.exists(pid_file) or not open(pid_file).read().strip():
                time.sleep(0.05)
            os.read(read_end, 100)
            os.close(read_end)
            check.send_signal(signal.SIGTERM)
            check.wait(60)
            stderr.seek(0)
            report = stderr.read()
        pid = int(open(pid_file).read())
        self.assertFalse(alive(pid), report)
        self.assertIn("FAIL left running by the check: %d sleep 300" % pid, report)

    def test_stop_tree_holds_xvfb_run_still_while_it_stops_its_x_server(self):
        # An X server that never says it is ready keeps xvfb-run waiting for
        # it, as a slow start does: ended while xvfb-run runs, xvfb-run
        # would start another on the next display. The stand-in notes each
        # start and, when stopped, the state of xvfb-run at that moment.
        fake = os.path.join(self.folder, "bin")
        os.makedirs(fake)
        with open(os.path.join(fake, "Xvfb"), "w") as f:
            f.write('#!/bin/sh\necho $$ >> "$D/starts"\n'
                    'trap \'sed "s/.*) //" /proc/$PPID/stat | cut -d" " -f1 >> "$D/states"; exit 0\' TERM\n'
                    'while :; do sleep 0.1; done\n')
        os.chmod(os.path.join(fake, "Xvfb"), 0o755)
        done = run(textwrap.dedent("""
            import os, subprocess, sys, time
            sys.path.insert(0, %r)
            import outside_kit
            proc = subprocess.Popen(["xvfb-run", "-a", "sleep", "300"])
            while not os.path.exists(os.path.join(os.environ["D"], "starts")):
                time.sleep(0.05)
            time.sleep(0.5)
            outside_kit.stop_tree(proc, seconds=5)
            print("stopped", proc.returncode)
            """ % TOOLS), env=dict(os.environ, D=self.folder, PATH=fake + os.pathsep + os.environ["PATH"]))
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        starts = [int(p) for p in open(os.path.join(self.folder, "starts")).read().split()]
        self.assertEqual(len(starts), 1, "xvfb-run started another X server")
        self.assertEqual(open(os.path.join(self.folder, "states")).read().split(), ["T"],
                         "xvfb-run was not held still while its X server was stopped")
        self.assertEqual([p for p in starts if alive(p)], [])

    def test_starts_racing_the_end_do_not_start_or_are_stopped(self):
        # A thread keeps starting children while the check is ended from
        # outside, and a child on its way out forks one more (as xvfb-run
        # forks its X server) after the end's first look.
        pids = os.path.join(self.folder, "pids")
        done = run(textwrap.dedent("""
            import os, signal, subprocess, sys, threading, time
            sys.path.insert(0, %(tools)r)
            import outside_kit
            pids = %(pids)r

            def keep_starting():
                try:
                    while True:
                        subprocess.Popen(["sh", "-c", "echo $$ >> " + pids + "; exec sleep 300"])
                        time.sleep(0.02)
                except RuntimeError as e:
                    print("refused:", e, flush=True)

            subprocess.Popen(["sh", "-c", "trap '' TERM; sleep 6; sleep 300 & echo $! >> " + pids])
            threading.Thread(target=keep_starting, daemon=True).start()
            while not os.path.exists(pids) or len(open(pids).read().split()) < 5:
                time.sleep(0.05)
            os.kill(os.getpid(), signal.SIGTERM)
            time.sleep(60)
            """ % {"tools": TOOLS, "pids": pids}), timeout=110)
        self.assertEqual(done.returncode, 128 + 15, done.stdout + done.stderr)
        self.assertIn("refused: the check is ending", done.stdout)
        started = [int(p) for p in open(pids).read().split()]
        self.assertGreaterEqual(len(started), 6, done.stdout)
        self.assertEqual([p for p in started if alive(p)], [], done.stdout)

    def setUp(self):
        import tempfile
        self._folder = tempfile.TemporaryDirectory()
        self.folder = self._folder.name

    def tearDown(self):
        self._folder.cleanup()


if __name__ == "__main__":
    unittest.main()
