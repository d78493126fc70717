// The Settings window from outside, driven by settings_outside.py, which
// checks ports and files between the steps: each step logs "step N" and
// waits for the file "%DIR%/goN" before going on.
function waitGo(n) {
  for (var i = 0; i < 600 && !brv.fileExists("%DIR%/go" + n); ++i) brv.sleep(100);
}
// A modal window (a file dialog) holds the script until it is answered, so
// the answer is armed before and looks for the window every 100 ms.
var answered = 0;
function typeWhenOpen(title, current, text, tries) {
  if (tries === undefined) tries = 300;
  if (tries > 0 && brv.windows().split("|").indexOf(title) < 0) {
    brv.later(100, "typeWhenOpen(" + JSON.stringify(title) + ", " + JSON.stringify(current) +
                       ", " + JSON.stringify(text) + ", " + (tries - 1) + ")");
    return;
  }
  brv.log("file dialog " + title + " " + brv.typeInto(title, current, text, "return"));
  answered++;
}
function waitAnswered(count) {
  for (var i = 0; i < 300 && answered < count; ++i) brv.sleep(100);
}
const settings = () => JSON.parse(brv.settings());

// 1. The TCP port, typed on the Web Controller page and stored by OK.
brv.openSettings("web");
brv.sleep(300);
brv.log("typed " + brv.typeInto("Settings", "%P1%", "%P3%", "tab"));
brv.log("ok " + brv.click("Settings", "OK"));
brv.log("step 1");
waitGo(1);

// 2. One window for a page id and the same page's title.
brv.openSettings("outputs");
brv.openSettings("Outputs / NDI / OMT / SRT");
brv.sleep(300);
brv.log("windows " + brv.windows());
brv.log("step 2");
waitGo(2);

// 3. Another port, cancelled.
brv.openSettings("web");
brv.sleep(300);
brv.log("typed again " + brv.typeInto("Settings", "%P3%", "%P4%", "tab"));
brv.log("cancel " + brv.click("Settings", "Cancel"));
brv.log("step 3");
waitGo(3);

// 4. The output size, chosen on the Display page, reaches the output.
brv.openSettings("display");
brv.sleep(300);
brv.log("picked " + brv.pickCombo("Settings", 2, 18));
brv.click("Settings", "OK");
for (var i = 0; i < 100 && settings().display.outputSize !== "1280x720"; ++i) brv.sleep(100);
brv.sleep(1500);
brv.log("saved " + brv.saveOutput("%DIR%/output.png"));
brv.log("step 4");
waitGo(4);

// 5. Export with a password set, then an import cancelled.
brv.updateSettings('{"web":{"password":"pw-secret-1"}}');
brv.openSettings("about");
brv.sleep(300);
typeWhenOpen("Export Settings", "", "%DIR%/s.json");
brv.click("Settings", "Export");
waitAnswered(1);
const shortcutsBefore = settings().shortcuts.length;
typeWhenOpen("Import Settings", "", "%DIR%/one_shortcut.json");
brv.click("Settings", "Import");
waitAnswered(2);
brv.sleep(300);
brv.click("Settings", "Cancel");
brv.sleep(300);
brv.log("shortcuts " + shortcutsBefore + " " + settings().shortcuts.length);
brv.log("step 5");
waitGo(5);

// 6. The Output Settings dialog by its id; an id past the outputs opens nothing.
brv.openDialog("outputSettings:0");
brv.sleep(500);
brv.log("output settings has Audio Channels " +
        (brv.widgetTexts("Output Settings - Output 1").indexOf("Audio Channels") >= 0));
// Toasts are windows without a title: only titled windows count.
const titled = () => brv.windows().split("|").filter(t => t).sort().join("|");
const before = titled();
brv.openDialog("outputSettings9");
brv.sleep(500);
brv.log("windows unchanged " + (titled() === before));
brv.log("step 6");
"done"
