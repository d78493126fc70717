#!/usr/bin/env python3
"""Every function that takes a time or a duration, called by a controller
(the TCP API) of the running application with the forms the control guide
names and the texts it says are none: docs/control.md's paragraphs on times
are read for the forms, the refused texts and the functions they name, and
the table below must name the same functions. Each form is taken, each text
that is none is refused with the function's own words and the text quoted,
an empty Value is refused (or, for a transition's duration, sets 500 ms),
and a duration below zero is refused.

    python3 tests/engine/time_values_outside.py build/brivane

The application is stopped by its process id."""
import os
import re
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import function_paths_outside as sweep  # noqa: E402
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
from outside_kit import check as report_check, program_argument  # noqa: E402

GUIDE = os.path.join(HERE, "..", "..", "docs", "control.md")
FAILURES = []

# The inputs the harness adds, named by their keys in the log.
SCRIPT = """brv.exec("AddInput", "", "Title|classic-Blue");
var keys = [brv.addInput("Clock"), brv.addInput("Scoreboard")];
brv.log("keys " + keys.join(" "));
brv.functions()
"""

NOT_A_TIME = "Value is not a time (hh:mm:ss, mm:ss or seconds): "
EMPTY_TIME = "Value is empty: a time is needed (hh:mm:ss, mm:ss or seconds)"

# Each function that reads a time, with its parameters, whether a sign
# before the time is taken, and its refusals of a text that is none and of
# an empty one.
TIMES = (
    ("SetCountdown", {"Input": "title"}, False, NOT_A_TIME, EMPTY_TIME),
    ("ChangeCountdown", {"Input": "title"}, False, NOT_A_TIME, EMPTY_TIME),
    ("ScoreboardClockSet", {"Input": "scoreboard"}, False, "Invalid time: ", "Value must be mm:ss"),
    ("ClockSet", {"Input": "clock"}, True, "Invalid time value: ", "Missing time value"),
    ("ClockAdd", {"Input": "clock"}, True, "Invalid time value: ", "Missing time value"),
)
# Seconds read as numbers: a comma fraction is taken, a text that is no
# number refused.
SECONDS = (
    ("AdjustCountdown", {"Input": "title"}),
    ("ScoreboardClockAdjust", {"Input": "scoreboard"}),
    ("ScoreboardShotClockReset", {"Input": "scoreboard"}),
    ("RundownAddTime", {}),
)
# Durations in milliseconds, not below zero: (name, parameters, the
# parameter that holds the duration, the text it goes in).
DURATIONS = tuple(("SetTransitionDuration%d" % n, {}, "Value", "%s") for n in range(1, 5)) + (
    ("Fade", {"Input": "title"}, "Duration", "%s"),
    ("SetVolumeFade", {"Input": "title"}, "Value", "50,%s"),
    ("SetMasterVolumeFade", {}, "Value", "50,%s"),
    ("SetBusAVolumeFade", {}, "Value", "50,%s"),
)


def check(name, ok, detail=""):
    if not report_check(name, ok, detail):
        FAILURES.append(name)


def guide_times():
    """The paragraphs of the control guide on times: their forms (the
    backquoted examples with a digit before "Nothing else"), the texts
    they call none, the signed example and every function they name."""
    text = open(GUIDE, encoding="utf-8").read()
    start = text.index("A time or a duration is read whole too")
    end = text.index("`ReplaySetTimecode` takes a date and time", start)
    section = text[start:end]
    quoted = lambda part: re.findall(r"`([^`]*)`", part)  # noqa: E731
    forms_part, rest = section.split("Nothing else is a time:", 1)
    none_part = rest.split("are refused", 1)[0]
    forms = [q for q in quoted(forms_part) if re.search(r"\d", q)]
    nones = quoted(none_part)
    signed = re.search(r"take a sign before the time \(`([^`]+)`\)", section).group(1)
    named = {q.split()[0] for q in quoted(section) if re.match(r"[A-Z][A-Za-z]+\d?( |$)", q)}
    return forms, nones, signed, named


def main():
    binary = program_argument()
    forms, nones, signed, named = guide_times()
    check("the guide names forms and texts that are none", len(forms) >= 8 and len(nones) >= 8,
          (forms, nones))
    with tempfile.TemporaryDirectory() as root:
        app = sweep.App(root, binary, SCRIPT)
        try:
            functions = {f["name"] for f in app.functions}
            found = re.search(r"\[log\] keys (\S+) (\S+)", open(app.output, errors="replace").read())
            titles = re.findall(r'<input key="([^"]+)"[^>]*type="GT"', app.get("/api"))
            check("the harness added the three inputs", found and titles, app.get("/api")[:2000])
            keys = dict(zip(("clock", "scoreboard"), found.groups()), title=titles[0])
            at = lambda params: {k: keys.get(v, v) for k, v in params.items()}  # noqa: E731
            table = {t[0] for t in TIMES} | {s[0] for s in SECONDS} | {d[0] for d in DURATIONS}
            in_guide = {n for n in named if n in functions}
            # The guide names SetTransitionDuration1 for the four.
            check("the guide's functions are the table's",
                  in_guide == table - {"SetTransitionDuration2", "SetTransitionDuration3",
                                       "SetTransitionDuration4"},
                  sorted(in_guide ^ table))
            answer = app.call("ClockSetMode", {"Input": keys["clock"], "Value": "Countdown"})
            check("the Clock counts down", answer.startswith("FUNCTION OK"), answer)

            for name, params, takes_sign, not_a_time, empty in TIMES:
                for form in forms + ([signed, "-5"] if takes_sign else []):
                    answer = app.call(name, dict(at(params), Value=form))
                    check("%s takes %r" % (name, form), answer.startswith("FUNCTION OK"), answer)
                for none in nones:
                    if takes_sign and none == "-5":
                        continue
                    answer = app.call(name, dict(at(params), Value=none))
                    check("%s refuses %r" % (name, none), answer == "FUNCTION ER " + not_a_time + none,
                          answer)
                for blank in ("", " "):
                    answer = app.call(name, dict(at(params), Value=blank))
                    check("%s refuses %r" % (name, blank), answer == "FUNCTION ER " + empty, answer)

            for name, params in SECONDS:
                answer = app.call(name, dict(at(params), Value="1,5"))
                check("%s reads 1,5 as a number" % name, "not a number" not in answer
                      and "must be" not in answer, answer)
                answer = app.call(name, dict(at(params), Value="5abc"))
                check("%s refuses 5abc" % name, answer.startswith("FUNCTION ER"), answer)

            for name, params, parameter, text in DURATIONS:
                for below in ("-1", "-0.5"):
                    answer = app.call(name, dict(at(params), **{parameter: text % below}))
                    check("%s refuses %s %s" % (name, parameter, below),
                          answer == "FUNCTION ER %s is below zero: %s (a duration is 0 or more)"
                          % (parameter, below), answer)
            # A refused duration left each slot as it was; 250 is taken, and an
            # empty Value sets the default, 500.
            for value, expected in (("250", "250"), ("", "500")):
                for n in range(1, 5):
                    name = "SetTransitionDuration%d" % n
                    answer = app.call(name, {"Value": value})
                    check("%s takes %r" % (name, value), answer.startswith("FUNCTION OK"), answer)
                durations = re.findall(r'<transition number="\d" effect="[^"]*" duration="([^"]*)"',
                                       app.get("/api"))
                check("the four transitions last %s ms" % expected, durations[:4] == [expected] * 4,
                      durations)
            check("the application lives on", app.alive())
        finally:
            app.stop()
    if FAILURES:
        print("FAIL %d checks" % len(FAILURES))
        return 1
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
