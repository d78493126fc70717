#!/usr/bin/env python3
"""Every script and program under tools/ and tests/, given wrong arguments
(or none where it needs some, or no display where it draws), prints its
usage or a one-line reason and exits non-zero before it does anything
(nothing is started, served or written); brivane answers --help and -h
with its options. A script or program that no case here runs fails the
check by name, so a new one comes with its case. Every outside check given
a program that is not there names itself in its usage.

    script_arguments_test.py SOURCE_DIR BUILD_DIR
"""
import atexit
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import tempfile


def cases(source, build, tmp):
    """(what, command, exit code, pattern the output must hold)."""
    brivane = os.path.join(build, "brivane")
    ocr = os.path.join(build, "tools", "ocr_read")
    package = os.path.join(source, "tools", "make-update-package.sh")
    rtmp = os.path.join(source, "tests", "outputs", "rtmp_loopback.sh")
    server = os.path.join(source, "tools", "fake_update_server.py")
    png = os.path.join(source, "tools", "png_pixel.py")
    fmt = os.path.join(source, "tools", "format-changed.py")
    ocr_check = os.path.join(source, "tests", "show", "scoreocr", "ocr_reading_outside.py")
    missing = os.path.join(tmp, "missing")
    # A folder as tools/make-update-package.sh leaves it, outside `tmp`,
    # which must stay empty.
    made_root = tempfile.mkdtemp(prefix="brv-args-made-")
    atexit.register(shutil.rmtree, made_root, True)
    made = os.path.join(made_root, "update")
    os.makedirs(os.path.join(made, "pkg"))
    with open(os.path.join(made, "pkg", "feed.json"), "w") as f:
        f.write("{}")
    py = sys.executable
    # The outside checks run with the system's python3 (numpy and the other
    # Debian packages of tools/install-deps.sh are its modules).
    system_py = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else py
    usage = r"usage: "
    return [
        ("rtmp_loopback.sh without the test program", ["bash", rtmp], 2, usage + r"tests/outputs/rtmp_loopback\.sh"),
        ("rtmp_loopback.sh with a program that is not there", ["bash", rtmp, missing], 2, usage),
        ("rtmp_loopback.sh with a folder", ["bash", rtmp, tmp], 2, usage),
        ("make-update-package.sh without arguments", ["bash", package], 2, usage + r"tools/make-update-package\.sh"),
        ("make-update-package.sh without DIR", ["bash", package, brivane], 2, usage),
        ("make-update-package.sh with a binary that is not there", ["bash", package, missing, tmp], 2,
         missing + r" is not a program"),
        ("make-update-package.sh with an unknown option", ["bash", package, brivane, tmp + "/p", "--sign"], 2,
         r"unknown option --sign"),
        ("make-update-package.sh --key without its file", ["bash", package, brivane, tmp + "/p", "--key"], 2, usage),
        ("fake_update_server.py without PKG_DIR", [py, server], 2, usage),
        ("fake_update_server.py --help", [py, server, "--help"], 0, usage + r"tools/fake_update_server\.py"),
        ("fake_update_server.py with a folder without feed.json", [py, server, tmp], 2, r"holds no feed\.json"),
        ("fake_update_server.py with the folder make-update-package.sh was given", [py, server, made], 2,
         r"writes it into DIR/pkg, so serve .*/pkg"),
        ("fake_update_server.py --port-file without its file", [py, server, tmp, "--port-file"], 2, usage),
        ("png_pixel.py without a file", [py, png], 2, r"tools/png_pixel\.py FILE"),
        ("png_pixel.py with a point that is no point", [py, png, os.path.join(source, "docs", "main-window.png"),
                                                        "ten,2"], 2, r"ten,2 is not a point"),
        ("png_pixel.py with a file that is not there", [py, png, missing], 2, r"png_pixel: " + missing),
        ("format-changed.py with an unknown option", [py, fmt, "--fix"], 2, usage),
        ("format-changed.py with BASE and --base-file", [py, fmt, "HEAD", "--base-file", missing], 2,
         r"not both"),
        ("ocr_read without a picture", [ocr], 2, usage + r"ocr_read"),
        ("ocr_read --help", [ocr, "--help"], 2, usage + r"ocr_read"),
        ("ocr_read with a picture that is not there", [ocr, missing + ".png"], 1, r'"error":"No picture"'),
        ("outside_checks_listed.py without its folders",
         [py, os.path.join(source, "tests", "tools", "outside_checks_listed.py")], 2, usage),
        ("fake_ptz_camera.py without its ports", [py, os.path.join(source, "tools", "fake_ptz_camera.py")], 2, usage),
        ("timeline_check.py without its files", [py, os.path.join(source, "tools", "timeline_check.py")], 1, usage),
        ("failed-tests.py without the log", [py, os.path.join(source, "tools", "failed-tests.py")], 2,
         r"usage: python3 tools/failed-tests\.py"),
        ("failed-tests.py with a log that is not there",
         [py, os.path.join(source, "tools", "failed-tests.py"), missing], 2, r"is no file"),
        ("build-times.py with an unknown option", [py, os.path.join(source, "tools", "build-times.py"), "--fast"],
         2, usage),
        ("brv_dsp_against_sox.sh without brv-dsp", ["bash", os.path.join(source, "tests", "audio",
                                                                        "brv_dsp_against_sox.sh")], 2, usage),
        ("brv_dsp_against_sox.sh with a program that is not there",
         ["bash", os.path.join(source, "tests", "audio", "brv_dsp_against_sox.sh"), missing], 2, usage),
        ("widget_includes.sh without its folders",
         ["bash", os.path.join(source, "tests", "layering", "widget_includes.sh")], 1, usage),
        ("registry_calls.sh without the source folder",
         ["bash", os.path.join(source, "tests", "layering", "registry_calls.sh")], 1, usage),
        ("engine_composition_includes.sh without the source folder",
         ["bash", os.path.join(source, "tests", "layering", "engine_composition_includes.sh")], 1, usage),
        ("ocr_reading_outside.py without the build folder", [py, ocr_check], 2, usage),
        ("ocr_reading_outside.py with a folder without the tool", [py, ocr_check, tmp], 2, usage),
    ] + more_cases(source, build, tmp) + [
        # Every outside check, given a program (or build folder) that is not
        # there, names itself in its usage before it starts anything.
        ("%s with a program that is not there" % script, [system_py, os.path.join(source, script), missing], 2,
         usage + r"python3 " + re.escape(script))
        for script in outside_checks(source) if not script.endswith("ocr_reading_outside.py")
    ]


_programs = {}


def program(build, name):
    """The built program `name` somewhere in the build folder (its own name
    when it is not built, so the case fails saying so)."""
    if not _programs:
        for folder, dirs, files in os.walk(build):
            dirs[:] = [d for d in dirs if d not in ("CMakeFiles", "Testing") and not d.endswith("_autogen")
                       and d != "batches"]
            for f in files:
                path = os.path.join(folder, f)
                if "." not in f and f not in _programs and os.access(path, os.X_OK):
                    _programs[f] = path
    return _programs.get(name, name)


def more_cases(source, build, tmp):
    """The scripts and programs beyond the ones the pages show."""
    system_py = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable
    missing = os.path.join(tmp, "missing")
    no_display = {"DISPLAY": None, "WAYLAND_DISPLAY": None, "QT_QPA_PLATFORM": None}
    usage = r"usage: "

    def src(path):
        return os.path.join(source, path)

    def py(path, *args):
        return [system_py, src(path)] + list(args)

    def sh(path, *args):
        return ["bash", src(path)] + list(args)

    def exe(name, *args):
        return [program(build, name)] + list(args)

    module = r"is a module of .*: it is no program to run"
    return [
        # The application's own options.
        ("brivane --help", exe("brivane", "--help"), 0, r"Usage: .*brivane.*--user-data <dir>"),
        ("brivane -h", exe("brivane", "-h"), 0, r"--user-data <dir>.*-h, --help"),
        ("brivane with an unknown option", exe("brivane", "--bogus"), 2,
         r"Unknown option 'bogus'.*--user-data <dir>"),
        ("brivane --user-data without its folder", exe("brivane", "--user-data"), 2,
         r"Missing value after '--user-data'.*--user-data <dir>"),
        # Options are judged before the display is opened.
        ("brivane with an unknown option without a display", exe("brivane", "--bogus"), 2,
         r"Unknown option 'bogus'.*--user-data <dir>", no_display),
        ("brivane --user-data without its folder and without a display", exe("brivane", "--user-data"), 2,
         r"Missing value after '--user-data'.*--user-data <dir>", no_display),
        ("brivane --version without a display", exe("brivane", "--version"), 2,
         r"Unknown option 'version'.*--user-data <dir>", no_display),
        ("brivane -h without a display", exe("brivane", "-h"), 0, r"--user-data <dir>.*-h, --help", no_display),
        # Tools.
        ("install-deps.sh with an argument", sh("tools/install-deps.sh", "--all"), 2, usage),
        ("run.sh with a folder without the program", sh("tools/run.sh", missing), 2,
         usage + r"bash tools/run\.sh .*is not a built program"),
        ("outside_kit.py run as a program", py("tools/outside_kit.py"), 2, module),
        ("chromium_start.py run as a program", py("tools/chromium_start.py"), 2, module),
        ("sound_server.py without its arguments", py("tools/sound_server.py"), 2, usage),
        ("paced_tracks.py run as a program", py("tools/paced_tracks.py"), 2, module),
        ("process_list.py run as a program", py("tools/process_list.py"), 2, module),
        ("show_app.py run as a program", py("tools/show_app.py"), 2, module),
        ("test-orders.py without the build folder", py("tools/test-orders.py"), 2, usage),
        ("test-orders.py with seeds that are no numbers", py("tools/test-orders.py", tmp, "--seeds", "5,x"), 2,
         r"is not a list of seeds"),
        ("own_group.py without a command", py("tools/own_group.py"), 2, usage + r"python3 tools/own_group\.py"),
        ("expect_output.py without a command", py("tools/expect_output.py", "--exit", "1"), 2,
         usage + r".*the command goes after --"),
        ("expect_output.py with a pattern that is no regular expression",
         py("tools/expect_output.py", "--pass", "(", "--", "true"), 2, r"is no regular expression"),
        ("run-tests.py without the job count", py("tools/run-tests.py", tmp), 2,
         usage + r"python3 tools/run-tests\.py BUILD JOBS"),
        ("run-tests.py with a build folder that is not there", py("tools/run-tests.py", missing, "2"), 2, usage),
        ("build.sh without the build folder", sh("tools/build.sh"), 2, usage + r"bash tools/build\.sh"),
        ("fake_call_server.py without its options", py("tools/fake_call_server.py"), 2, usage),
        ("pulseaudio_check.sh without brv-audio-check", sh("tools/brv-audio-check/pulseaudio_check.sh"), 2,
         usage + r"tools/brv-audio-check/pulseaudio_check\.sh"),
        ("screen_check_outside.sh with a program that is not there",
         sh("tools/brv_screen_check/screen_check_outside.sh", missing), 2, usage),
        ("brv-audio-check with an unknown option", exe("brv-audio-check", "--bogus"), 1, r"Unknown option 'bogus'"),
        ("brv-cm without a command", exe("brv-cm"), 1, usage),
        ("brv-loudness without a file", exe("brv-loudness"), 2, usage + r"brv-loudness"),
        ("brv-dsp without files", exe("brv-dsp"), 2, usage + r"brv-dsp"),
        ("brv-anc without a command", exe("brv-anc"), 2, usage + r"brv-anc"),
        ("brv-zaro without a command", exe("brv-zaro"), 2, usage + r"brv-zaro"),
        ("brv-draw-template without a template", exe("brv-draw-template"), 2, usage + r"brv-draw-template"),
        ("brv-source-probe without an input", exe("brv-source-probe"), 2, usage + r"brv-source-probe"),
        ("title_render without a file", exe("title_render"), 2, usage + r"title_render"),
        ("scoreboard_gallery without a folder", exe("scoreboard_gallery"), 2, usage + r"scoreboard_gallery"),
        ("ocr_read with a region that is no JSON", exe("ocr_read", missing + ".png", "{bad"), 2,
         r"ocr_read: the region is not a JSON object"),
        ("ocr_read with a region of an unknown kind",
         exe("ocr_read", missing + ".png", '{"x":0,"y":0,"w":1,"h":1,"kind":"Words"}'), 2,
         r'ocr_read: unknown region kind "Words"'),
        ("brv-media-peer without an offer", exe("brv-media-peer"), 2, r"no offer.*" + usage + r"brv-media-peer"),
        ("brv-media-peer with an unknown option", exe("brv-media-peer", "--bogus"), 2, usage + r"brv-media-peer"),
        ("brv-media-peer with a tone that is no number", exe("brv-media-peer", "--tone", "high"), 2, usage),
        ("brv-rtc-echo without an offer", exe("brv-rtc-echo"), 2, r"no offer.*" + usage + r"brv-rtc-echo"),
        ("brv-rtc-echo with --bind without its address", exe("brv-rtc-echo", "--bind"), 2, usage + r"brv-rtc-echo"),
        ("brv-gpu-blit without a display", exe("brv-gpu-blit", tmp + "/out"), 1, r"brv-gpu-blit: no X display",
         no_display),
        ("uikit_gallery without a display", exe("uikit_gallery", "--out", tmp + "/g.png"), 1,
         r"uikit_gallery: no X display", no_display),
        ("brv-screen-check without a display", exe("brv-screen-check"), 1, r"brv-screen-check: no X display",
         no_display),
        ("brv-probe-window without a display", exe("brv-probe-window"), 1, r"cannot reach the X display",
         no_display),
        # Stand-ins and helpers of the tests.
        ("ndi-standin-send with an unknown option", exe("ndi-standin-send", "--bogus"), 2, usage + r"ndi-standin-send"),
        ("ndi-standin-send --name without its name", exe("ndi-standin-send", "--name"), 2, r"--name needs a value"),
        ("ndi-standin-recv without --list or --source", exe("ndi-standin-recv"), 64, usage + r"ndi-standin-recv"),
        ("omt-standin-send with an unknown option", exe("omt-standin-send", "--bogus"), 2, usage + r"omt-standin-send"),
        ("omt-standin-recv with --source without --dump", exe("omt-standin-recv", "--source", "x"), 64,
         usage + r"omt-standin-recv"),
        ("brv_vst3_scan_child without a bundle", exe("brv_vst3_scan_child"), 2, usage + r"brv_vst3_scan_child --vst-scan="),
        ("make_eq_reference.py with an argument", py("tests/audio/data/make_eq_reference.py", "out.csv"), 2, usage),
        ("guest_page_probe.py without the link", py("tests/call/guest_page_probe.py"), 2, usage),
        ("second_guest.py without its arguments", py("tests/call/second_guest.py"), 2, usage),
        ("midi_controller.py with an argument", py("tests/control/midi_controller.py", "--port"), 2, usage),
        ("speedtest_server.py without its port file", py("tests/fakes/speedtest_server.py"), 2, usage),
        ("brv_zaro_roundtrip.sh without brv-zaro", sh("tests/interop/zaro/brv_zaro_roundtrip.sh"), 2,
         usage + r"tests/interop/zaro/brv_zaro_roundtrip\.sh"),
        ("engine_global_calls.sh without the source folder", sh("tests/layering/engine_global_calls.sh"), 1, usage),
        ("ui_includes.sh without the source folder", sh("tests/layering/ui_includes.sh"), 1, usage),
        ("kit_includes.sh without the source folder", sh("tests/layering/kit_includes.sh"), 1, usage),
        ("kit_includes.sh with a folder without the kit", sh("tests/layering/kit_includes.sh", missing), 2,
         r"no folder .*/ui/kit"),
        ("relative_includes.sh without the source folder", sh("tests/layering/relative_includes.sh"), 2, usage),
        ("relative_includes.sh with a folder that is not there", sh("tests/layering/relative_includes.sh", missing),
         2, usage),
        ("network_reads.py without the source folder", py("tests/layering/network_reads.py"), 2, usage),
        ("queued_calls.py without the source folder", py("tests/layering/queued_calls.py"), 2, usage),
        ("own_ports_scan.py with a folder that is not there", py("tests/tools/own_ports_scan.py", missing), 2,
         usage),
        ("page_lines.py with a folder that is not there", py("tests/tools/page_lines.py", missing), 2, usage),
        ("bench_pages.py with a folder that is not there", py("tests/tools/bench_pages.py", missing), 2, usage),
        ("bench_pages.py --run without a build folder", py("tests/tools/bench_pages.py", ".", "--run"), 2, usage),
        ("fake_zoom_plugin.py without a mode", py("tests/meetings/fake_zoom_plugin.py"), 2, usage),
        ("bridge_standin.py run as a program", py("tests/meetings/jitsi/bridge_standin.py"), 2, module),
        ("https_standin.py without its folder", py("tests/meetings/jitsi/https_standin.py"), 2, usage),
        ("xmpp_standin.py without its mode", py("tests/meetings/jitsi/xmpp_standin.py", tmp), 2, usage),
        ("aiortc_interop.py without the build folder", py("tests/meetings/media/aiortc_interop.py"), 2, usage),
        ("ws_tls_server.py without its mode", py("tests/meetings/media/ws_tls_server.py", tmp, "cert"), 2, usage),
        ("web_standin.py without its folder", py("tests/meetings/zoom/web_standin.py"), 2, usage),
        ("controller_page.py without the address", py("tests/net/data/controller_page.py"), 2, usage),
        ("anc_oracles.py with a program that is not there", py("tests/sdi/anc_oracles.py", missing), 2, usage),
        ("make_boards.py without a folder", py("tests/show/scoreocr/make_boards.py"), 2, usage),
        ("make_boards.py --board without its names", py("tests/show/scoreocr/make_boards.py", "--board", "b.png"), 2,
         usage),
        ("mtslink_standin.py without its folder", py("tests/standin/mtslink/mtslink_standin.py"), 2, usage),
        ("teams_standin.py without its folder", py("tests/standin/teams/teams_standin.py"), 2, usage),
        ("telemost_standin.py without its folder", py("tests/standin/telemost/telemost_standin.py"), 2, usage),
        ("endless_https.py without its folder", py("tests/support/endless_https.py"), 2, usage),
        ("fake_sheets.py with a port that is no number", py("tests/titles/datasources/fake_sheets.py", "http"), 2,
         usage),
        ("build_times_test.py with an unknown option", py("tests/tools/build_times_test.py", "--bogus"), 2, usage),
        ("make_stamps_test.py with an unknown option", py("tests/tools/make_stamps_test.py", "--bogus"), 2, usage),
        ("ab_compare_test.py with an unknown option", py("tests/tools/ab_compare_test.py", "--bogus"), 2, usage),
        ("failed_tests_test.py with an unknown option", py("tests/tools/failed_tests_test.py", "--bogus"), 2,
         usage),
        ("outside_kit_test.py with an unknown option", py("tests/tools/outside_kit_test.py", "--bogus"), 2,
         usage),
        ("own_group_test.py with an unknown option", py("tests/tools/own_group_test.py", "--bogus"), 2, usage),
        ("expect_output_test.py with an unknown option", py("tests/tools/expect_output_test.py", "--bogus"), 2,
         usage),
        ("test_orders_test.py with an unknown option", py("tests/tools/test_orders_test.py", "--bogus"), 2, usage),
        ("run_tests_test.py with an unknown option", py("tests/tools/run_tests_test.py", "--bogus"), 2, usage),
        ("skip_status_test.py without its arguments", py("tests/tools/skip_status_test.py"), 2,
         usage + r"python3 tests/tools/skip_status_test\.py PROGRAM"),
        ("format_check_test.py without the source folder", py("tests/tools/format_check_test.py"), 2, usage),
        ("script_arguments_test.py without its folders", py("tests/tools/script_arguments_test.py"), 2, usage),
        ("script_arguments_fixture_test.py with an argument",
         py("tests/tools/script_arguments_fixture_test.py", "--bogus"), 2, usage),
        ("app_run.py run as a program", py("tests/ui/app_run.py"), 2, module),
        ("low_screen_kit.py run as a program", py("tests/ui/low_screen_kit.py"), 2, module),
        ("old_size_wm.py without its display", py("tests/ui/old_size_wm.py"), 2, usage),
        ("old_size_wm.py with refusals that are no number", py("tests/ui/old_size_wm.py", ":0", "many"), 2,
         usage),
        ("theme_gallery_outside.py with a theme that is not there",
         py("tests/ui/theme_gallery_outside.py", program(build, "brivane"), "Pink"), 2,
         usage + r".*theme_gallery_outside\.py build/brivane \[Charcoal8\|Blue\]"),
        ("nothing_changed_outside.py with a part past its parts",
         py("tests/engine/nothing_changed_outside.py", program(build, "brivane"), "--part", "5/4"), 2,
         usage + r".*nothing_changed_outside\.py build/brivane \[--part K/N\]"),
    ]


def is_script(path):
    """A shell or Python script by its name, or any file that runs as a
    program of its own: executable, or starting with "#!"."""
    if path.endswith((".sh", ".py")):
        return True
    if os.access(path, os.X_OK):
        return True
    try:
        with open(path, "rb") as f:
            return f.read(2) == b"#!"
    except OSError:
        return False


def scripts_and_programs(source):
    """Every script under tools/ and tests/ (.sh, .py, or any file that runs
    by itself) but the outside checks, and every program built there but
    the GoogleTest ones and the sanitizer builds' planted faults, which
    their own checks run."""
    scripts, programs = set(), set()
    for top in ("tools", "tests"):
        for folder, dirs, files in os.walk(os.path.join(source, top)):
            # A fixture folder holds a checker's sample files, no programs.
            dirs[:] = [d for d in dirs if d not in ("__pycache__", "fixtures")]
            for f in files:
                path = os.path.relpath(os.path.join(folder, f), source)
                if is_script(os.path.join(folder, f)) and not f.endswith("_outside.py"):
                    scripts.add(path)
                if f == "CMakeLists.txt":
                    with open(os.path.join(folder, f), encoding="utf-8") as cmake:
                        text = cmake.read()
                    # A function that adds the program its first argument
                    # names: the programs are those its calls name.
                    for function, parameter, body in re.findall(
                            r"function\((\w+) (\w+)[^)]*\)(.*?)endfunction", text, re.S):
                        if "add_executable(${%s}" % parameter in body:
                            programs.update(re.findall(r"^\s*%s\(([\w-]+)" % function, text, re.M))
                            text = text.replace(body, "")
                    loops = dict(re.findall(r"foreach\((\w+) ([^)]*)\)", text))
                    for name in re.findall(r"add_executable\(([\w${}-]+)", text):
                        for variable, values in loops.items():
                            if "${%s}" % variable in name:
                                programs.update(name.replace("${%s}" % variable, v) for v in values.split())
                                break
                        else:
                            programs.add(name)
    return scripts, {p for p in programs if not p.startswith(("brv_tests_", "brv_tsan_", "brv_asan_"))}


def outside_checks(source):
    found = []
    for folder, _, files in os.walk(os.path.join(source, "tests")):
        found += [os.path.relpath(os.path.join(folder, f), source) for f in files if f.endswith("_outside.py")]
    return sorted(found)


def without_case(source, table):
    """The scripts and programs of the tree at `source` that no case of
    `table` runs."""
    scripts, programs = scripts_and_programs(source)
    named = {os.path.relpath(a, source) for case in table for a in case[1] if a.startswith(source)}
    named |= {os.path.basename(case[1][0]) for case in table}
    return sorted(scripts - named) + sorted(programs - named)


def run_case(case, env, tmp):
    """(exit code, output) of one case; no exit code when it was still
    running after 30 s (it took the arguments as valid)."""
    _, command, _, _, *changes = case
    case_env = dict(env)
    for name, value in (changes[0] if changes else {}).items():
        if value is None:
            case_env.pop(name, None)
        else:
            case_env[name] = value
    try:
        r = subprocess.run(command, capture_output=True, text=True, timeout=30, env=case_env, cwd=tmp,
                           stdin=subprocess.DEVNULL)
        return r.returncode, r.stdout + r.stderr
    except subprocess.TimeoutExpired:
        return None, "still running after 30 s (it took the arguments as valid)"


def main():
    if len(sys.argv) != 3:
        print("usage: script_arguments_test.py SOURCE_DIR BUILD_DIR", file=sys.stderr)
        return 2
    source, build = (os.path.abspath(a) for a in sys.argv[1:])
    failures = 0
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    with tempfile.TemporaryDirectory(prefix="brv-args-") as tmp:
        table = cases(source, build, tmp)
        # Each script and program is run by some case.
        left = without_case(source, table)
        print(("ok    " if not left else "FAIL  ") + "every script and program has a case: %s" % (left or "yes"))
        failures += bool(left)
        # The cases are independent short runs, most of their time spent
        # starting an interpreter or loading the application's libraries:
        # run side by side, on a loaded machine they take a share of the
        # processors each instead of waiting their turn one after the other.
        workers = min(8, max(2, os.cpu_count() or 2))
        with concurrent.futures.ThreadPoolExecutor(workers) as pool:
            outcomes = list(pool.map(lambda case: run_case(case, env, tmp), table))
        for (what, command, code, pattern, *_), (returncode, output) in zip(table, outcomes):
            ok = returncode == code and re.search(pattern, output, re.S) is not None
            print(("ok    " if ok else "FAIL  ") + "%s: exit %s (want %d)" % (what, returncode, code))
            if not ok:
                print("      output: " + output.strip().replace("\n", "\n              ")[:600])
                failures += 1
        # Nothing was made or written on the way.
        left = sorted(os.listdir(tmp))
        print(("ok    " if not left else "FAIL  ") + "no file was written: %s" % left)
        failures += bool(left)
    print("all checks passed" if not failures else "%d check(s) failed" % failures)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
