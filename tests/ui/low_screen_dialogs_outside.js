// Opens each dialog that can be taller than a low screen, in turn, and
// holds it open until the check outside has measured it on the screen: it
// logs "open <n> <title>|<footer rect>", saves the window's own picture, and
// waits for the check's file %DIR%/seen-<n> before it closes the dialog.
// A modal dialog holds this script until it closes, so its measuring is
// armed before it opens.
const dialogs = JSON.parse('%DIALOGS%');
for (const type of ["Teams", "Jitsi", "Telemost", "MtsLink", "Zoom"]) brv.addInput(type, "{}");
function waitFor(test, tenths) {
  for (var i = 0; i < tenths && !test(); ++i) brv.sleep(100);
  return test();
}
// The full title of the shown window whose title begins with `title` (a
// window may add a count or a document's name), or "".
function fullTitle(title) {
  return brv.windows().split("|").find(t => t === title || t.startsWith(title + " ")) || "";
}
function shown(title) { return fullTitle(title) !== ""; }
function measure(n) {
  const d = dialogs[n];
  if (!waitFor(() => shown(d.title), 300)) {
    brv.log("missing " + d.title);
    return;
  }
  // Fitted on the next turns of the event loop, and framed by a window
  // manager when there is one.
  brv.sleep(2500);
  const title = fullTitle(d.title);
  brv.snapshotWindow(title, "%DIR%/own-" + n + ".png");
  brv.log("open " + n + " " + title + "|" + brv.widgetRects(title, "dlgFooter"));
  waitFor(() => brv.fileExists("%DIR%/seen-" + n), 600);
  if (d.close)
    brv.clickButton(title, d.close);
  else
    brv.closeWindows();
}
for (var n = 0; n < dialogs.length; ++n) {
  const d = dialogs[n];
  if (d.modal) {
    brv.later(100, "measure(" + n + ")");
    brv.openDialog(d.id);
  } else {
    brv.openDialogAsync(d.id);
    measure(n);
  }
  waitFor(() => !shown(d.title), 300);
}
brv.log("done");
"done"
