// The Shortcut Templates window and the script editor from outside, driven
// by templates_outside.py. Modal windows hold the script, so each step is
// armed before its window opens and waits for it (every 100 ms, up to
// 120 s). "%DIR%" is the check's folder.
var r = {};
function count(title) {
  return brv.windows().split("|").filter(function (t) { return t === title; }).length;
}
// Runs `code` once `title` is open `n` times (a question box carries the
// title of the window that asks).
function whenOpen(title, n, code, tries) {
  if (tries === undefined) tries = 1200;
  if (tries > 0 && count(title) < n) {
    brv.later(100, "whenOpen(" + JSON.stringify(title) + ", " + n + ", " + JSON.stringify(code) + ", " +
                       (tries - 1) + ")");
    return;
  }
  eval(code);
}
function answerWhenOpen(title, n, button) {
  whenOpen(title, n, "brv.answerModal(" + JSON.stringify(button) + ", 0)");
}
function typeWhenOpen(title, text) {
  whenOpen(title, 1, "r.typed = (r.typed || '') + brv.typeInto(" + JSON.stringify(title) + ", '', " +
                         JSON.stringify(text) + ", 'return')");
}
function waitFor(done, tries) {
  for (var i = 0; i < (tries || 1200) && !done(); ++i) brv.sleep(100);
  return done();
}
const settings = () => JSON.parse(brv.settings());
const T = "Shortcut Templates";

// 2. Stream Deck 15 appended, exported, a file with a SendKeys row
//    imported and appended.
var templatesDone = false;
function select(name) {
  brv.setFocusTo(T, "templateList");
  brv.key(T, "Home", "");
  var items = brv.listItems(T).split("|").map(function (s) { return s.replace(/^\*/, ""); });
  for (var i = 0; i < items.indexOf(name); ++i) brv.key(T, "Down", "");
  return brv.listItems(T).indexOf("*" + name) >= 0;
}
function onTemplates() {
  r.listed = brv.listItems(T);
  r.selected = select("Stream Deck 15");
  answerWhenOpen(T, 2, "Append");
  brv.click(T, "Apply");
  r.afterApply = settings().shortcuts;
  typeWhenOpen("Export Shortcuts", "%DIR%/s.json");
  brv.click(T, "Export");
  typeWhenOpen("Import Shortcuts", "%DIR%/risky.json");
  brv.click(T, "Import");
  r.importedSelected = brv.listItems(T).indexOf("*Risky") >= 0;
  answerWhenOpen(T, 2, "Append");
  brv.click(T, "Apply");
  r.afterRisky = settings().shortcuts;
  brv.click(T, "Close");
  templatesDone = true;
}
whenOpen(T, 1, "onTemplates()");
brv.openDialogAsync("shortcutTemplates");
waitFor(() => templatesDone && count(T) === 0);
brv.log("step 2");

// 3. The check of a text that closes its wrapper and loops for ever.
var scriptDone = false;
function onScript() {
  brv.scriptClearOutput();
  r.typedCode = brv.typeInto("Edit Script", "scriptCode", "}); ran = 2; for(;;){} (function(){", "");
  var t0 = Date.now();
  brv.click("Edit Script", "Test");
  r.cut = brv.exec("Cut");
  r.checkMs = Date.now() - t0;
  r.output = brv.scriptOutput();
  answerWhenOpen("Edit Script", 2, "No");
  brv.click("Edit Script", "Cancel");
  scriptDone = true;
}
whenOpen("Edit Script", 1, "onScript()");
brv.openDialogAsync("scriptEditor");
waitFor(() => scriptDone && count("Edit Script") === 0);
r.scripts = settings().scripts;
brv.log("step 3");
JSON.stringify(r);
