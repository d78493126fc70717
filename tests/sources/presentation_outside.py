#!/usr/bin/env python3
"""Checks the presentation inputs from outside, on the running application.

    python3 tests/sources/presentation_outside.py build/brivane

Skipped (77) without soffice, pdftoppm, xvfb-run or python3-odf and
python3-reportlab. python3-odf writes a 3-slide .odp of coloured boxes and
LibreOffice makes deck.pptx of it in Documents/decks of the application's
HOME. The application starts under its own Xvfb with a fresh data folder,
free ports, the web telestrator on and a Telestrator input on program.

Over TCP, "AddInput Value=PowerPoint|deck.pptx" is drawn by the built-in
renderer, LibreOffice installed or not (the log names it, and no converter
runs); the input's view shows slide 1's colour, after NextItem slide 2's. brv.renderPptx draws the deck with the built-in renderer, whose
pictures must match pdftoppm's of LibreOffice's PDF at the box centres (+-8)
and edges (+-2 % of the width). A reportlab PDF shows by "pdf", its page 2's
box on white. POST /telestrator/draw draws a green dot in the middle of
program; a width of 1e9 does not fill the picture; 100,000 points and a NaN
are refused with 400, the dot stays.

Bad input: /etc/passwd, a FIFO named x.pptx and a relative rel.pptx are
refused over TCP before any converter runs and nothing is cached; a deck
whose slide videos point at /etc/passwd and ../../x.mp4 shows its slide
with one log line per refused video; a zip bomb shows "Presentation too
large"."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
from outside_kit import (Tcp, check, free_port, own_ports, program_argument, stop_group,  # noqa: E402
                         wait_for, wait_or_stop)

SYSTEM_PYTHON = "/usr/bin/python3"

ODP = r"""
import sys
from odf.opendocument import OpenDocumentPresentation
from odf.style import Style, MasterPage, PageLayout, PageLayoutProperties, GraphicProperties
from odf.draw import Page, Rect
doc = OpenDocumentPresentation()
layout = PageLayout(name="L")
layout.addElement(PageLayoutProperties(pagewidth="28cm", pageheight="15.75cm",
                                       printorientation="landscape", margin="0cm"))
doc.automaticstyles.addElement(layout)
master = MasterPage(name="M", pagelayoutname=layout)
doc.masterstyles.addElement(master)
for i, (colour, x, y) in enumerate(%(boxes)r):
    st = Style(name="b%%d" %% i, family="graphic")
    st.addElement(GraphicProperties(fill="solid", fillcolor=colour, stroke="none"))
    doc.automaticstyles.addElement(st)
    page = Page(masterpagename=master, name="p%%d" %% i)
    page.addElement(Rect(stylename=st, x="%%dcm" %% x, y="%%dcm" %% y, width="8cm", height="5cm"))
    doc.presentation.addElement(page)
doc.save(sys.argv[1])
"""

PDF = r"""
import sys
from reportlab.pdfgen import canvas
c = canvas.Canvas(sys.argv[1], pagesize=(640, 360))
c.setFillColorRGB(1, 0.5, 0); c.rect(0, 0, 640, 360, stroke=0, fill=1); c.showPage()
c.setFillColorRGB(0.5, 0, 0.8); c.rect(220, 130, 200, 100, stroke=0, fill=1); c.showPage()
c.save()
"""

# Slide 28 x 15.75 cm is 1920 x 1080: 1 cm = 68.57 px.
BOXES = [("#E01010", 4, 3), ("#10C020", 10, 5), ("#1030E0", 16, 7)]
CM = 1920 / 28.0


def box_centre(i):
    _, x, y = BOXES[i]
    return int((x + 4) * CM), int((y + 2.5) * CM)


def rgb(hex_colour):
    return tuple(int(hex_colour[k:k + 2], 16) for k in (1, 3, 5))


SCRIPT = r"""
// Runs each command file T/cmd<k>.js as it appears and logs its result.
var k = 1;
while (!brv.fileExists("%(T)s/done")) {
  var file = "%(T)s/cmd" + k + ".js";
  if (brv.fileExists(file)) {
    var r;
    try { r = eval(brv.readFile(file)); } catch (e) { r = "error " + e; }
    brv.log("result" + k + " " + JSON.stringify(r));
    ++k;
  } else {
    brv.sleep(100);
  }
}
"ok";
"""


class App:
    def __init__(self, T, proc):
        self.T, self.proc, self.k = T, proc, 0

    def js(self, code, seconds=120):
        """Runs `code` in the application's script and returns its result."""
        self.k += 1
        path = os.path.join(self.T, "cmd%d.js" % self.k)
        with open(path + ".tmp", "w") as f:
            f.write(code)
        os.rename(path + ".tmp", path)
        marker = "[log] result%d " % self.k
        end = time.time() + seconds
        while time.time() < end:
            line = self.proc.stdout.readline()
            if not line:
                break
            if line.startswith(marker):
                return json.loads(line[len(marker):])
        return None


def pixels_of(answer):
    return [tuple(int(v) for v in p.split(",")) for p in (answer or "").split(";") if p]


def near(a, b, tolerance):
    return len(a) == len(b) and all(abs(x - y) <= tolerance for x, y in zip(a, b))


def wait_view(app, number, point, want, seconds=120):
    """The input's view at `point` until it is within 12 of `want`."""
    code = ("var end = Date.now() + %d, got = '';"
            "while (Date.now() < end) { got = brv.viewPixels('%d', '%d,%d');"
            " var v = got.split(','); var w = %s;"
            " if (Math.abs(v[0]-w[0]) <= 12 && Math.abs(v[1]-w[1]) <= 12 && Math.abs(v[2]-w[2]) <= 12) break;"
            " brv.sleep(200); } got;") % (seconds * 1000, number, point[0], point[1], json.dumps(list(want)))
    return pixels_of(app.js(code, seconds + 30))


def post(port, body):
    request = urllib.request.Request("http://127.0.0.1:%d/telestrator/draw" % port, data=body.encode(),
                                     method="POST", headers={"Content-Type": "application/json"})
    try:
        with urllib.request.urlopen(request, timeout=30) as r:
            return r.status, r.read().decode()
    except urllib.error.HTTPError as e:
        return e.code, e.read().decode()


def log_text(data):
    try:
        with open(os.path.join(data, "logs", "brivane.log"), errors="replace") as f:
            return f.read()
    except OSError:
        return ""


def descendants(pid):
    """Command lines of the processes below pid."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                parent = int(f.read().rsplit(")", 1)[1].split()[1])
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                cmd = f.read().replace(b"\0", b" ").decode(errors="replace")
        except (OSError, IndexError, ValueError):
            continue
        children.setdefault(parent, []).append((int(entry), cmd))
    out, todo = [], [pid]
    while todo:
        for child, cmd in children.get(todo.pop(), []):
            out.append(cmd)
            todo.append(child)
    return out


def edges(png_pixels, y):
    """The first and last non-white x on row y."""
    xs = [x for x, p in enumerate(png_pixels) if max(abs(c - 255) for c in p) > 60]
    return (xs[0], xs[-1]) if xs else (None, None)


def row(png, y):
    run = subprocess.run([sys.executable, os.path.join(HERE, "..", "..", "tools", "png_pixel.py"), png] +
                         ["%d,%d" % (x, y) for x in range(0, 1920, 4)], capture_output=True, text=True)
    return [tuple(int(v) for v in line.split(",")) for line in run.stdout.split()]


def point(png, x, y):
    run = subprocess.run([sys.executable, os.path.join(HERE, "..", "..", "tools", "png_pixel.py"), png,
                          "%d,%d" % (x, y)], capture_output=True, text=True)
    return tuple(int(v) for v in run.stdout.split()[0].split(",")) if run.stdout.split() else ()


def video_deck(path):
    """A one-slide deck (a red box) whose two linked videos lie outside its folder."""
    pml = "http://schemas.openxmlformats.org/presentationml/2006/main"
    dml = "http://schemas.openxmlformats.org/drawingml/2006/main"
    rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"

    def video(i, rid):
        return ('<p:pic><p:nvPicPr><p:cNvPr id="%d" name="v"/><p:cNvPicPr/><p:nvPr>'
                '<a:videoFile r:link="%s"/></p:nvPr></p:nvPicPr><p:spPr><a:xfrm><a:off x="0" y="0"/>'
                '<a:ext cx="6096000" cy="3429000"/></a:xfrm></p:spPr></p:pic>' % (i, rid))
    box = ('<p:sp><p:nvSpPr><p:cNvPr id="2" name="b"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm>'
           '<a:off x="0" y="0"/><a:ext cx="12192000" cy="6858000"/></a:xfrm><a:prstGeom prst="rect"/>'
           '<a:solidFill><a:srgbClr val="C02020"/></a:solidFill></p:spPr></p:sp>')
    slide = ('<p:sld xmlns:p="%s" xmlns:a="%s" xmlns:r="%s"><p:cSld><p:spTree>%s%s%s</p:spTree></p:cSld></p:sld>'
             % (pml, dml, rel, box, video(3, "rId2"), video(4, "rId3")))
    rels = ('<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            '<Relationship Id="rId2" Type="%s/video" Target="/etc/passwd" TargetMode="External"/>'
            '<Relationship Id="rId3" Type="%s/video" Target="../../x.mp4" TargetMode="External"/>'
            '</Relationships>' % (rel, rel))
    pres = ('<p:presentation xmlns:p="%s" xmlns:r="%s"><p:sldIdLst><p:sldId id="256" r:id="rId1"/>'
            '</p:sldIdLst><p:sldSz cx="12192000" cy="6858000"/></p:presentation>' % (pml, rel))
    prels = ('<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
             '<Relationship Id="rId1" Type="%s/slide" Target="slides/slide1.xml"/></Relationships>' % rel)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", "<Types/>")
        z.writestr("ppt/presentation.xml", pres)
        z.writestr("ppt/_rels/presentation.xml.rels", prels)
        z.writestr("ppt/slides/slide1.xml", slide)
        z.writestr("ppt/slides/_rels/slide1.xml.rels", rels)


def zip_bomb(path, good_deck):
    """deck.pptx with a member of 576 MiB of zeros (bzip2: a few kB), past
    the 512 MiB a part may inflate to. (Compressing takes about 6 ms a MiB.)"""
    shutil.copy(good_deck, path)
    with zipfile.ZipFile(path, "a", zipfile.ZIP_BZIP2, compresslevel=9) as z:
        with z.open("ppt/media/zeros.bin", "w", force_zip64=True) as f:
            chunk = b"\0" * (1 << 24)
            for _ in range(36):
                f.write(chunk)


def main():
    binary = program_argument()
    for tool in ("soffice", "pdftoppm", "xvfb-run"):
        if not shutil.which(tool):
            print("skipped: %s is not installed" % tool)
            return 77
    if subprocess.run([SYSTEM_PYTHON, "-c", "import odf, reportlab"], capture_output=True).returncode:
        print("skipped: python3-odf or python3-reportlab is not installed")
        return 77
    good = True
    with tempfile.TemporaryDirectory() as T:
        # The application's HOME is T: the decks a remote caller adds lie in
        # its Documents folder, where a remote caller may name files.
        data, decks = os.path.join(T, "data"), os.path.join(T, "Documents", "decks")
        os.makedirs(data)
        os.makedirs(decks)
        lo = ["soffice", "-env:UserInstallation=file://%s/profile" % T, "--headless"]
        subprocess.run([SYSTEM_PYTHON, "-c", ODP % {"boxes": BOXES}, os.path.join(T, "deck.odp")], check=True)
        subprocess.run(lo + ["--convert-to", "pptx", "--outdir", decks, os.path.join(T, "deck.odp")],
                       capture_output=True, timeout=300)
        deck = os.path.join(decks, "deck.pptx")
        if not check("LibreOffice made deck.pptx", os.path.isfile(deck), deck):
            return 1
        subprocess.run(lo + ["--convert-to", "pdf", "--outdir", os.path.join(T, "lo"), deck],
                       capture_output=True, timeout=300)
        subprocess.run(["pdftoppm", "-png", "-scale-to-x", "1920", "-scale-to-y", "1080",
                        os.path.join(T, "lo", "deck.pdf"), os.path.join(T, "lo", "page")], check=True)
        pdf = os.path.join(decks, "doc.pdf")
        subprocess.run([SYSTEM_PYTHON, "-c", PDF, pdf], check=True)
        videos = os.path.join(decks, "videos.pptx")
        video_deck(videos)
        bomb = os.path.join(decks, "bomb.pptx")
        zip_bomb(bomb, deck)
        fifo = os.path.join(decks, "x.pptx")
        os.mkfifo(fifo)

        tcp_port, web_port = free_port(), free_port()
        with open(os.path.join(data, "settings.json"), "w") as f:
            json.dump(own_ports({"web": {"tcpPort": tcp_port, "port": web_port, "telestrator": True}}), f)
        preset = os.path.join(T, "p.brvp")
        with open(preset, "w") as f:
            json.dump({"format": "Brivane-preset", "version": "1.0.30",
                       "state": {"active": "tele", "preview": "tele", "inputs": [
                           {"key": "tele", "number": 1, "title": "Board", "type": "Telestrator"}]}}, f)
        script = os.path.join(T, "run.js")
        with open(script, "w") as f:
            f.write(SCRIPT % {"T": T})
        env = dict(os.environ, QT_QPA_PLATFORM="xcb", BRV_AUDIO_BACKEND="null", HOME=T,
                   XDG_CONFIG_HOME=os.path.join(T, ".config"))
        cmd = ["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24 -noreset", binary, "--user-data", data,
               "--eval", script, "--eval-wait", "200", "--snapshot", os.path.join(T, "s.png"),
               "--quit-after-snapshot", preset]
        proc = subprocess.Popen(cmd, env=env, cwd=T, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                text=True, start_new_session=True)
        app = App(T, proc)
        try:
            good &= run_checks(app, proc, T, data, decks, tcp_port, web_port, deck, pdf, videos, bomb, fifo)
        finally:
            open(os.path.join(T, "done"), "w").close()
            wait_or_stop(proc, 60, stop_group, drain=True)  # else the session this test started, by its id
    print("all checks passed" if good else "SOME CHECKS FAILED")
    return 0 if good else 1


def run_checks(app, proc, T, data, decks, tcp_port, web_port, deck, pdf, videos, bomb, fifo):
    good = True
    if not check("the application answers its script", app.js("'up'", 120) == "up", "no answer"):
        return False
    tcp = Tcp(tcp_port)
    cache = os.path.join(data, "presentations")

    # Refused before any converter runs.
    for path in ("/etc/passwd", fifo, "rel.pptx"):
        reply = tcp.ask("FUNCTION AddInput Value=PowerPoint|" + path)
        good &= check("AddInput of %s is refused" % path, reply.startswith("FUNCTION ER"), reply)
    good &= check("no converter ran", not any("soffice" in c for c in descendants(proc.pid)),
                  descendants(proc.pid))
    good &= check("nothing was cached", not os.path.exists(cache) or not os.listdir(cache),
                  os.listdir(cache) if os.path.exists(cache) else [])

    # Input 2: the deck, drawn by the built-in renderer, which follows the
    # PowerPoint colour rules; LibreOffice draws only decks it cannot.
    reply = tcp.ask("FUNCTION AddInput Value=PowerPoint|" + deck)
    good &= check("AddInput of deck.pptx", reply == "FUNCTION OK Completed", reply)
    first = wait_view(app, 2, box_centre(0), rgb(BOXES[0][0]))
    good &= check("slide 1 shows its box", first and near(first[0], rgb(BOXES[0][0]), 12), first)
    good &= check("the log names the built-in renderer",
                  wait_for(lambda: "deck.pptx: slides by built-in" in log_text(data), 30),
                  [l for l in log_text(data).splitlines() if "Presentation" in l])
    good &= check("no converter ran for it", not any("soffice" in c for c in descendants(proc.pid)),
                  descendants(proc.pid))
    reply = tcp.ask("FUNCTION NextItem Input=2")
    good &= check("NextItem", reply == "FUNCTION OK Completed", reply)
    second = wait_view(app, 2, box_centre(1), rgb(BOXES[1][0]))
    good &= check("after NextItem slide 2 shows its box", second and near(second[0], rgb(BOXES[1][0]), 12),
                  second)

    # The built-in renderer against LibreOffice's PDF.
    out = os.path.join(T, "builtin")
    answer = app.js("brv.renderPptx(%s, %s)" % (json.dumps(deck), json.dumps(out)))
    good &= check("brv.renderPptx renders the three slides", answer == "ok 3", answer)
    for i in range(3):
        mine = os.path.join(out, "Slide%d.png" % (i + 1))
        theirs = os.path.join(T, "lo", "page-%d.png" % (i + 1))
        cx, cy = box_centre(i)
        a, b = point(mine, cx, cy), point(theirs, cx, cy)
        good &= check("slide %d's box centre matches LibreOffice's" % (i + 1), near(a, b, 8), (a, b))
        ea, eb = edges(row(mine, cy), cy), edges(row(theirs, cy), cy)
        good &= check("slide %d's box edges match LibreOffice's" % (i + 1),
                      None not in ea + eb and all(abs(x - y) * 4 <= 0.02 * 1920 for x, y in zip(ea, eb)),
                      (ea, eb))

    # Input 3: a PDF.
    reply = tcp.ask("FUNCTION AddInput Value=PDF|" + pdf)
    good &= check("AddInput of doc.pdf", reply == "FUNCTION OK Completed", reply)
    page1 = wait_view(app, 3, (960, 540), (255, 128, 0))
    good &= check("page 1 shows", page1 and near(page1[0], (255, 128, 0), 12), page1)
    good &= check("the log says pdf", wait_for(lambda: "doc.pdf: slides by pdf" in log_text(data), 30), "")
    tcp.ask("FUNCTION NextItem Input=3")
    page2 = wait_view(app, 3, (960, 540), (128, 0, 204))
    outside = pixels_of(app.js("brv.viewPixels('3', '200,200')"))
    good &= check("page 2's box is drawn on white", page2 and near(page2[0], (128, 0, 204), 12) and
                  outside and near(outside[0], (255, 255, 255), 6), (page2, outside))

    # Input 4: slide videos outside the deck's folder are left out.
    reply = tcp.ask("FUNCTION AddInput Value=PowerPoint|" + videos)
    good &= check("AddInput of videos.pptx", reply == "FUNCTION OK Completed", reply)
    shown = wait_view(app, 4, (960, 540), (192, 32, 32))
    good &= check("the slide with refused videos shows", shown and near(shown[0], (192, 32, 32), 12), shown)
    refused = lambda: [l for l in log_text(data).splitlines() if "is not a file beside the deck" in l]
    wait_for(lambda: len(refused()) >= 2, 30)
    good &= check("one log line per refused video", len(refused()) == 2, refused())

    # Input 5: a zip bomb.
    reply = tcp.ask("FUNCTION AddInput Value=PowerPoint|" + bomb)
    good &= check("AddInput of bomb.pptx", reply == "FUNCTION OK Completed", reply)
    error = app.js("var end = Date.now() + 60000, e = '';"
                   "while (Date.now() < end) { var ins = JSON.parse(brv.state()).inputs || [];"
                   " e = ''; ins.forEach(function (i) { if (i.number == 5 && i.error) e = i.error; });"
                   " if (e) break; brv.sleep(200); } e;", 90)
    good &= check("the zip bomb shows Presentation too large", "Presentation too large" in (error or ""),
                  error)

    # The telestrator on program.
    status, body = post(web_port, '{"points":[[0.5,0.5]],"colour":"#0F0","width":20}')
    good &= check("POST /telestrator/draw", (status, body) == (200, "{}"), (status, body))
    program = lambda pts: pixels_of(app.js(
        "var end = Date.now() + 60000, got = '';"
        "while (Date.now() < end) { got = brv.outputPixels('%s'); if (got.split(';')[0] == '0,255,0') break;"
        " brv.sleep(200); } got;" % pts, 90))
    centre = program("960,540;10,10")
    good &= check("the program centre is green", centre and centre[0] == (0, 255, 0), centre)
    status, body = post(web_port, '{"points":[[0.5,0.5]],"colour":"#0F0","width":1e9}')
    corner = program("960,540;10,10")
    good &= check("a width of 1e9 does not fill the picture",
                  status == 200 and corner and len(centre) > 1 and corner[1] == centre[1], (status, corner))
    many = '{"points":[%s]}' % ",".join(["[0.1,0.1]"] * 100000)
    for name, message in (("100,000 points", many), ("a NaN point", '{"points":[[NaN,0.5]]}')):
        status, body = post(web_port, message)
        good &= check("a draw message with %s is refused" % name,
                      status == 400 and "error" in body, (status, body[:200]))
    after = program("960,540")
    good &= check("the earlier strokes stay", after and after[0] == (0, 255, 0), after)
    return good


if __name__ == "__main__":
    sys.exit(main())
