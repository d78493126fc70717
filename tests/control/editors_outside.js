// The control editors from outside, driven by editors_outside.py with the
// loopback MIDI back end: a shortcut made with Find and the function
// picker, an activator learned from a note. Modal windows hold the script,
// so each step is armed before the window opens and waits for it (every
// 100 ms, up to 120 s). "%DIR%" is the check's folder.
var r = {};
function when(title, code, tries) {
  if (tries === undefined) tries = 1200;
  if (tries > 0 && brv.windows().split("|").indexOf(title) < 0) {
    brv.later(100, "when(" + JSON.stringify(title) + ", " + JSON.stringify(code) + ", " + (tries - 1) + ")");
    return;
  }
  eval(code);
}
// Runs `code` once the texts of the window hold `text`.
function whenText(title, text, code, tries) {
  if (tries === undefined) tries = 1200;
  if (tries > 0 && brv.widgetTexts(title).indexOf(text) < 0) {
    brv.later(100, "whenText(" + JSON.stringify(title) + ", " + JSON.stringify(text) + ", " +
                       JSON.stringify(code) + ", " + (tries - 1) + ")");
    return;
  }
  eval(code);
}
// Runs `code` once the window's widget tree (buttons included, and the
// windows it opened) holds `text`.
function whenDump(title, text, code, tries) {
  if (tries === undefined) tries = 1200;
  if (tries > 0 && brv.dumpWidgets(title, 12).indexOf(text) < 0) {
    brv.later(100, "whenDump(" + JSON.stringify(title) + ", " + JSON.stringify(text) + ", " +
                       JSON.stringify(code) + ", " + (tries - 1) + ")");
    return;
  }
  eval(code);
}
function waitFor(done, tries) {
  for (var i = 0; i < (tries || 600) && !done(); ++i) brv.sleep(100);
  return done();
}
const settings = () => JSON.parse(brv.settings());

// 1. A shortcut: Find catches controller 7 on channel 3, the picker gives
//    SetVolume, OK twice.
var shortcutDone = false;
function onEditor() {
  when("Find Control", "onFind()");
  brv.click("Add Shortcut", "Find ...");
}
function onFind() {
  r.findIn = brv.hook("midi.in", "B2 07 40");
  whenText("Find Control", "MIDI ControlChange 7 (Channel 3, value 64)", "onFound()");
}
function onFound() {
  r.findTexts = brv.widgetTexts("Find Control");
  // The editor shows the controller's row once Find has returned.
  whenText("Add Shortcut", "QLabel: Control", "pickFunction()");
  brv.click("Find Control", "OK");
}
function pickFunction() {
  when("Select Function", "onPicker()");
  brv.clickTip("Add Shortcut", "Select Function");
}
function onPicker() {
  r.typed = brv.typeInto("Select Function", "", "SetVolume", "");
  r.focus = brv.setFocusTo("Select Function", "functionList");
  brv.key("Select Function", "Down", "");
  r.picked = brv.listItems("Select Function").split("||")[1];
  // The function button reads "SetVolume   \u25be" once the picker has
  // returned (the picker, a child window, has its own "SetVolume" field).
  whenDump("Add Shortcut", "'SetVolume   ", "finishShortcut()");
  brv.click("Select Function", "OK");
}
function finishShortcut() {
  r.shortcutTexts = brv.widgetTexts("Add Shortcut");
  r.shortcutPng = brv.snapshotWindow("Add Shortcut", "%DIR%/shortcut_editor.png");
  brv.click("Add Shortcut", "OK");
  shortcutDone = true;
}
when("Add Shortcut", "onEditor()");
brv.openDialogAsync("shortcutEditor");
waitFor(() => shortcutDone && brv.windows().split("|").indexOf("Add Shortcut") < 0);
r.shortcuts = settings().shortcuts;
brv.log("step 1 " + JSON.stringify(r.shortcuts));

// 2. The fader at the top sets the volume of the input on preview.
r.faderIn = brv.hook("midi.in", "B2 07 7F");
brv.log("step 2");

// 3. An activator: Learn takes note 36, event Input of input 1.
var activatorDone = false;
function onActivator() {
  brv.click("Edit Activator", "Learn");
  r.learning = brv.dumpWidgets("Edit Activator", 8).indexOf("'Waiting...'") >= 0;
  r.learnIn = brv.hook("midi.in", "90 24 7F");
  // The spin boxes show 36 once the note is learned.
  whenText("Edit Activator", "QLineEdit: 36", "learned()");
}
when("Edit Activator", "onActivator()");
function learned() {
  r.event = brv.pickCombo("Edit Activator", 2, 2);
  r.input = brv.pickCombo("Edit Activator", 3, 1);
  r.activatorTexts = brv.widgetTexts("Edit Activator");
  r.activatorPng = brv.snapshotWindow("Edit Activator", "%DIR%/activator_editor.png");
  brv.click("Edit Activator", "OK");
  activatorDone = true;
}
brv.openDialogAsync("activatorEditor");
waitFor(() => activatorDone && brv.windows().split("|").indexOf("Edit Activator") < 0);
r.activators = settings().activators;
brv.hook("midi.out");  // what the save sent
brv.log("step 3");
r.out = "";
waitFor(() => {
  const sent = brv.hook("midi.out");
  if (sent) r.out += (r.out ? "|" : "") + sent;
  return r.out.indexOf("90 24 7F") >= 0;
}, 900);
JSON.stringify(r);
