#!/usr/bin/env python3
"""Checks data sources of the running application from outside.

Serves teams.csv, book.xlsx (written by openpyxl), feed.xml, data.json and
players.xml from a loopback HTTP server, runs the fake sheet service and a
server that accepts connections but never answers, and starts Brivane under
Xvfb with free ports in settings.json. A harness script adds a Title input
bound to the column Name of teams.csv and one source of each type; a TCP
controller selects the third row and reads the title's text, names a
missing source and pings while a source hangs; the script then opens the
Data Sources window, reads its tabs and grid, steps a row, adds a source
through the add menu and editor, deletes it and exports the list.

    python3 tests/titles/datasources/data_sources_outside.py build/brivane
"""
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tools"))
from outside_kit import free_port, own_ports, program_argument, wait_running  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))

SCRIPT = """
var r = {};
brv.exec("AddInput", "", "Title|classic-Blue");
var key = JSON.parse(brv.state()).inputs[0].key;
var base = "http://127.0.0.1:%(files)d/";
var options = {};
options["bind|" + key + "|Headline.Text"] = "Name";
function src(id, name, type, url, extra) {
  var s = {id: id, name: name, type: type, url: url, updateMs: 1000, options: extra || {}};
  return s;
}
brv.updateState(JSON.stringify({dataSources: [
  src("d1", "Teams", "Excel/CSV", base + "teams.csv?x=1", options),
  src("d2", "Book", "Excel/CSV", base + "book.xlsx"),
  src("d3", "Feed", "RSS", base + "feed.xml"),
  src("d4", "Data", "JSON", base + "data.json", {path: "players"}),
  src("d5", "Players", "XML", base + "players.xml"),
  src("d6", "Sheet", "Google Sheets", "https://sheets.invalid/spreadsheets/d/abc-1/edit#gid=42"),
  {id: "d7", name: "Hung", type: "Excel/CSV", url: "http://127.0.0.1:%(hung)d/x.csv", updateMs: 1000}
]}));
function loaded() {
  var list = JSON.parse(brv.state()).dataSources;
  return list.filter(function (s) { return s.tables.length > 0; }).length;
}
var end = Date.now() + 60000;
while (loaded() < 6 && Date.now() < end) brv.sleep(200);
r.loaded = loaded();
var list = JSON.parse(brv.state()).dataSources;
r.cells = list.map(function (s) { return s.tables.length ? s.tables[0].rows[0][0] : ""; });
// The controller selects the third row first; then the window is driven.
end = Date.now() + 60000;
while (Date.now() < end && JSON.parse(brv.state()).inputs[0].gt.fields[0].value !== "Lions") brv.sleep(100);
brv.openDialog("dataSources");
brv.sleep(500);
r.tabs = brv.hook("dataSourceTabs");
r.rows = brv.tableRows("Data Sources");
r.texts = brv.widgetTexts("Data Sources");
r.snapshot = brv.snapshotWindow("Data Sources", "%(png)s");
// Runs `code` once a window of that title is open (deferred actions answer
// the menus and dialogs the clicks below open).
function whenOpen(title, code, tries) {
  if (tries === undefined) tries = 300;
  if (tries > 0 && brv.windows().split("|").indexOf(title) < 0) {
    brv.later(100, "whenOpen(" + JSON.stringify(title) + ", " + JSON.stringify(code) + ", " + (tries - 1) + ")");
    return;
  }
  eval(code);
}
// Clicks a button of a window as soon as it is there.
function clickWhen(title, buttons, tries) {
  if (tries === undefined) tries = 300;
  for (var i = 0; i < buttons.length; ++i)
    if (brv.clickButton(title, buttons[i])) return;
  if (tries > 0)
    brv.later(100, "clickWhen(" + JSON.stringify(title) + ", " + JSON.stringify(buttons) + ", " + (tries - 1) + ")");
}
function waitFor(test) {
  var until = Date.now() + 30000;
  while (!test() && Date.now() < until) brv.sleep(100);
  return test();
}
function sources() { return JSON.parse(brv.state()).dataSources; }
brv.clickTip("Data Sources", "Previous Row");
r.stepped = waitFor(function () {
  return sources()[0].selectedRow === 1 && brv.tableRows("Data Sources").split("\\n")[1].charAt(0) === "*";
});
r.rowsAfterStep = brv.tableRows("Data Sources");
// A new XML source through the add menu and the editor dialog.
brv.capturePopup("", 300, "XML");
whenOpen("Edit Data Source", 'brv.typeInto("Edit Data Source", "XML", "Players again"); brv.clickButton("Edit Data Source", "OK")');
brv.later(50, 'brv.clickTip("Data Sources", "Add Data Source")');
r.added = waitFor(function () { return sources().length === 8; });
r.tabsAfterAdd = brv.hook("dataSourceTabs");
// Deleting it asks first.
clickWhen("Brivane", ["&Yes", "Yes"]);
brv.later(50, 'brv.clickButton("Data Sources", "Delete")');
brv.sleep(1000);  // the click and its question run inside this pause; then poll
r.deleted = waitFor(function () { return sources().length === 7; });
r.tabsAfterDelete = brv.hook("dataSourceTabs");
// Export through the file dialog.
brv.capturePopup("", 300, "Export");
whenOpen("Export Data Sources", 'brv.typeInto("Export Data Sources", "DataSources.json", "%(exported)s", "return") || ' +
         'brv.typeInto("Export Data Sources", "", "%(exported)s", "return")');
brv.later(50, 'brv.clickTip("Data Sources", "Add Data Source")');
waitFor(function () { return brv.fileExists("%(exported)s"); });
r.exported = brv.fileExists("%(exported)s") ? JSON.parse(brv.readFile("%(exported)s")).dataSources.map(function (s) { return s.name; }) : [];
// Stay up until the controller has pinged.
waitFor(function () { return brv.fileExists("%(pinged)s"); });
JSON.stringify(r);
"""


def wait_for(predicate, seconds):
    end = time.time() + seconds
    while time.time() < end:
        if predicate():
            return True
        time.sleep(0.1)
    return predicate()


class Tcp:
    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=20)
        self.buffer = b""
        self.line()  # greeting

    def line(self):
        while b"\n" not in self.buffer:
            chunk = self.sock.recv(4096)
            if not chunk:
                raise SystemExit("the application closed the connection")
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\n", 1)
        return line.decode().strip()

    def ask(self, command):
        self.sock.sendall((command + "\r\n").encode())
        return self.line()


class Hung:
    """Accepts connections and never answers; counts them and the most
    that were open at once."""

    def __init__(self):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(64)
        self.port = self.sock.getsockname()[1]
        self.total = self.open = self.most = 0
        self.lock = threading.Lock()
        threading.Thread(target=self.serve, daemon=True).start()

    def serve(self):
        while True:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            with self.lock:
                self.total += 1
                self.open += 1
                self.most = max(self.most, self.open)
            threading.Thread(target=self.hold, args=(conn,), daemon=True).start()

    def hold(self, conn):
        try:
            while conn.recv(4096):
                pass
        except OSError:
            pass
        with self.lock:
            self.open -= 1
        conn.close()


def check(name, ok, detail):
    print("%s %s: %s" % ("ok  " if ok else "FAIL", name, detail))
    return ok


def python_with_openpyxl():
    for python in ("/usr/bin/python3", sys.executable):
        if subprocess.run([python, "-c", "import openpyxl"], capture_output=True).returncode == 0:
            return python
    raise SystemExit("python3 with openpyxl is needed")


def main():
    binary = program_argument()
    good = True
    started = []
    with tempfile.TemporaryDirectory() as folder:
        fixtures = os.path.join(folder, "fixtures")
        shutil.copytree(os.path.join(HERE, "fixtures"), fixtures)
        subprocess.run([python_with_openpyxl(), "-c",
                        "import openpyxl\nwb=openpyxl.Workbook()\nws=wb.active\nws.title='Teams'\n"
                        "ws.append(['Name','Goals'])\nws.append(['Eagles',3])\nwb.save(%r)"
                        % os.path.join(fixtures, "book.xlsx")], check=True)
        data = os.path.join(folder, "data")
        os.makedirs(data)
        files_port, sheets_port, tcp_port, http_port = free_port(), free_port(), free_port(), free_port()
        hung = Hung()
        hung_port = hung.port
        started.append(subprocess.Popen([sys.executable, "-m", "http.server", "--bind", "127.0.0.1",
                                         "--directory", fixtures, str(files_port)],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        started.append(subprocess.Popen([sys.executable, os.path.join(HERE, "fake_sheets.py"), str(sheets_port)],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        with open(os.path.join(data, "settings.json"), "w") as f:
            json.dump(own_ports({"web": {"tcpPort": tcp_port, "port": http_port}}), f)
        png = os.path.join(folder, "window.png")
        script = os.path.join(folder, "ds.js")
        with open(script, "w") as f:
            f.write(SCRIPT % {"files": files_port, "hung": hung_port, "png": png,
                              "exported": os.path.join(folder, "exported.json"),
                              "pinged": os.path.join(folder, "pinged")})
        env = dict(os.environ, QT_QPA_PLATFORM="xcb", HOME=folder,
                   BRV_SHEETS_BASE="http://127.0.0.1:%d" % sheets_port)
        cmd = ["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24", binary, "--user-data", data,
               "--eval", script, "--snapshot", os.path.join(folder, "s.png"), "--quit-after-snapshot"]
        wait_for(lambda: socket.socket().connect_ex(("127.0.0.1", files_port)) == 0, 20)
        app = subprocess.Popen(cmd, env=env, cwd=folder, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True)
        started.append(app)
        try:
            log = os.path.join(data, "logs", "brivane.log")
            if not wait_running(app, log, 60):
                raise SystemExit("the application did not start")
            tcp = Tcp(tcp_port)
            wait_for(lambda: tcp.ask("XMLTEXT zaro/inputs/input[1]/text[1]") == "XMLTEXT OK Eagles", 60)
            reply = tcp.ask("FUNCTION DataSourceSelectRow Value=Teams,,2")
            good &= check("select the third row", reply.startswith("FUNCTION OK"), reply)
            reply = tcp.ask("XMLTEXT zaro/inputs/input[1]/text[1]")
            good &= check("the title shows the third team", reply == "XMLTEXT OK Lions", reply)
            reply = tcp.ask("FUNCTION DataSourceSelectRow Value=Nope")
            good &= check("a missing source", reply == "FUNCTION ER Data Source not found: Nope", reply)
            slowest = 0.0
            for _ in range(5):
                start = time.time()
                reply = tcp.ask("PING")
                slowest = max(slowest, time.time() - start)
                time.sleep(0.5)
            open(os.path.join(folder, "pinged"), "w").close()
            good &= check("PING answers while a source hangs", reply.startswith("PING OK") and slowest < 1.0,
                          "%s, slowest %.3f s" % (reply, slowest))
            out, _ = app.communicate(timeout=180)
        finally:
            for process in reversed(started):
                if process.poll() is None:
                    process.kill()  # by its process id
                    process.wait(10)
            hung.sock.close()
        result = None
        for line in out.splitlines():
            if line.startswith("[eval] "):
                try:
                    result = json.loads(line[len("[eval] "):])
                except ValueError:
                    pass
        if result is None:
            raise SystemExit("no result from the script:\n" + out)
        good &= check("six sources loaded", result["loaded"] == 6, result["cells"])
        good &= check("first cells of each type",
                      result["cells"][:6] == ["Eagles", "Eagles", "Eagles win", "3", "7", "Ann"], result["cells"])
        good &= check("the window has a tab per source",
                      result["tabs"] == "*Teams|Book|Feed|Data|Players|Sheet|Hung", result["tabs"])
        rows = result["rows"].split("\n") if result["rows"] else []
        good &= check("the grid shows the first source's table",
                      [row.split(" \u00a6 ")[0] for row in rows] == ["Eagles", "Bears", "*Lions"], result["rows"])
        good &= check("the status line names type and location",
                      "QLabel: Excel/CSV \u00b7 http://127.0.0.1:" in result["texts"], result["texts"])
        step_rows = result["rowsAfterStep"].split("\n") if result["rowsAfterStep"] else []
        good &= check("Previous Row selects the second row", result["stepped"] and len(step_rows) == 3
                      and step_rows[1].startswith("*Bears"), result["rowsAfterStep"])
        good &= check("the add menu and editor add a source and select its tab",
                      result["added"] and result["tabsAfterAdd"].endswith("|*Players again"), result["tabsAfterAdd"])
        good &= check("Delete removes it after the question",
                      result["deleted"] and result["tabsAfterDelete"] == "*Teams|Book|Feed|Data|Players|Sheet|Hung",
                      result["tabsAfterDelete"])
        good &= check("Export writes every source's settings",
                      result["exported"] == ["Teams", "Book", "Feed", "Data", "Players", "Sheet", "Hung"],
                      result["exported"])
        good &= check("the hung server never had two requests of its source at once",
                      hung.total >= 1 and hung.most == 1, "%d connections, at most %d open" % (hung.total, hung.most))
        good &= check("the window snapshot", os.path.getsize(png) > 1000 if os.path.exists(png) else False, png)
    if not good:
        print("\n".join(line for line in out.splitlines() if line.startswith(("[later]", "[popup]", "[modal]"))))
    return 0 if good else 1


if __name__ == "__main__":
    sys.exit(main())
