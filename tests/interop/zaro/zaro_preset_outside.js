// zAro presets in the running application: opened and saved over the TCP
// API by zaro_preset_outside.py, which answers each "[log] ask ..." line;
// this script reports the production and the windows after each step.
var dir = DIR;
function ask(name) {
  brv.log("ask " + name);
  for (var i = 0; i < 1800 && !brv.fileExists(dir + "/" + name + ".done"); ++i) brv.sleep(100);
}
function inputs() { return JSON.parse(brv.state()).inputs; }
function types() { return inputs().map(function (i) { return i.type; }).join(","); }
// Polls until the window list holds (or lacks) the report window.
function waitWindow(present) {
  for (var i = 0; i < 150; ++i) {
    if ((brv.windows().indexOf("zAro Preset Import") >= 0) === present) return;
    brv.sleep(100);
  }
}

ask("open-show");
brv.log("types " + types());
// The fixture's audio device leaves a note: its report window opens too.
waitWindow(true);
brv.closeWindows();
waitWindow(false);
ask("open-missing");
waitWindow(true);
brv.log("windows " + brv.windows());
brv.log("report " + brv.widgetTexts("zAro Preset Import").replace(/\n/g, "\\n"));
brv.closeWindows();
waitWindow(false);
ask("open-found");
brv.sleep(2000);
brv.log("windows-after " + brv.windows());
brv.log("found-path " + inputs()[0].source.path);
ask("open-show-again");
ask("edit");
brv.log("state " + JSON.stringify(inputs().map(function (i) {
  return {title: i.title, volume: i.audio.volume, position: i.position};
})));
ask("save");
ask("reopen");
brv.log("types-reopened " + types());
ask("bad-input");
brv.log("types-after-bad " + types());
brv.log("done");
