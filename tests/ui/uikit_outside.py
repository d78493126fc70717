#!/usr/bin/env python3
"""Runs the UI kit's outside check: the application under Xvfb with
uikit_outside.js; prints the harness's tagged lines and checks them.

    tests/ui/uikit_outside.py build/brivane
"""
import os
import subprocess
import sys
import tempfile
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from outside_kit import program_argument, write_settings  # noqa: E402


def main() -> int:
    binary = program_argument()
    here = os.path.dirname(os.path.abspath(__file__))
    with tempfile.TemporaryDirectory() as data:
        write_settings(data, {"web": {"tcpEnabled": False, "enabled": False}})
        with open(os.path.join(here, "uikit_outside.js")) as f:
            script = f.read().replace("%DIR%", data)
        path = os.path.join(data, "uikit_outside.js")
        with open(path, "w") as f:
            f.write(script)
        env = dict(os.environ, BRV_TEST="1")
        command = ["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", binary,
                   "--user-data", data, "--eval", path]
        if os.environ.get("DISPLAY"):
            command = [binary, "--user-data", data, "--eval", path]
            env["QT_QPA_PLATFORM"] = "xcb"
        try:
            run = subprocess.run(command, env=env, stdout=subprocess.PIPE,
                                 stderr=subprocess.DEVNULL, timeout=270, text=True)
            out, returncode = run.stdout, run.returncode
        except subprocess.TimeoutExpired as timeout:
            # What the run printed before it was stopped tells where it stuck.
            out = timeout.stdout or ""
            if isinstance(out, bytes):
                out = out.decode(errors="replace")
            returncode = None
            print("the run did not end within 270 s; it printed:")
        lines = [l for l in out.splitlines() if l.startswith("[")]
        for line in lines:
            print(line)
        print("exit code", returncode)
        expected = [
            "[log] transition panel true",
            "[log] transition panel after TransitionPanelShowHide false",
            "[modal] Input Search |  | Clear, OK",
            '[log] category names ["All","Red","Green","Orange","Purple","Aqua","Blue"]',
            "[log] inputs added ColourBars",
            "[popup] " + os.path.join(data, "tools_menu.png") + " Customize Tools Menu…",
            "[modal] Brivane | Are you sure you wish to close Brivane? | Yes, No",
            "[log] still running after No",
        ]
        # Favourites in table order, then the sections in the order of the
        # modules that register them, whatever order the modules start in.
        tools = [
            "Data Sources Manager", "Triggers Manager", "Audio Bus Manager", "Title Designer",
            "Command Palette  (Ctrl/Cmd+K)", "Rundown", "Production Clocks", "Teleprompter",
            "Multi-Box Layouts…", "Macros", "-",
            "General[Data Sources Manager,Triggers Manager,Audio Bus Manager,Title Designer,"
            "Video Tools,Media Converter,Diagnostics,Open Web Controller in Browser,Render Graph]",
            "Zoom[Zoom Manager,Zoom Plugin…]", "Telemost[Telemost Manager]",
            "Jitsi[Jitsi Manager]", "Teams[Teams Manager]", "MTS Link[MTS Link Manager]",
            "Video I/O[DeckLink Devices / Genlock…,Blackmagic Camera Control…,"
            "SDI Data Out (Timecode, Captions, SCTE-104)…]",
            "Control[Command Palette  (Ctrl/Cmd+K),Button Deck,OSC Monitor,OSC Settings]",
            "Show Control[Rundown,Studio Clock,Scheduler,Production Clocks]",
            "Presenter[Scoreboard Controller,Teleprompter,Scoreboard OCR]",
            "Workspace[Multi-Box Layouts…,Freeze / Unfreeze Output,Capture Still to Input,"
            "Preset History…,Quick Setup…]",
            "Insight[Loudness Meter,As-Run Log,Screen Time Report,YouTube Chapters,Add Marker]",
            "Network[Network Test…]",
            "Automation[Auto Director,Audio Ducking,Signal Monitor,Macros]",
            "-", "Customize Tools Menu…"]
        expected.append("[log] tools menu " + "|".join(tools))
        missing = [e for e in expected if e not in lines]
        if not any(l.startswith("[log] windows") and "Brivane on Telegram" in l for l in lines):
            missing.append("the news channel window opened by its id")
        if returncode != 0:
            missing.append("exit code 0")
        # The script's own result may follow: it waits for the last answer.
        reports = [l for l in lines if not l.startswith("[eval]")]
        if reports and reports[-1] != "[modal] Brivane | Are you sure you wish to close Brivane? | Yes, No":
            missing.append("the last line is the confirmation answered Yes")
        for m in missing:
            print("MISSING:", m)
        print("%d passed, %d failed" % (len(expected) + 3 - len(missing), len(missing)))
        return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
