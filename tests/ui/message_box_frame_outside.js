// Opens a message box built with buttons of its own over its window: the
// shortcut templates' Apply, with a shortcut already set. While it is
// open it logs "box", waits for the check's file %DIR%/seen-box, and
// answers Cancel. The templates window and the box are modal: each holds
// this script until it closes, so what runs while they are open is armed
// before they open.
function waitFor(test, tenths) {
  for (var i = 0; i < tenths && !test(); ++i) brv.sleep(100);
  return test();
}
function shot() {
  // Drawn on the next turns of the event loop.
  brv.sleep(1500);
  brv.log("box");
  waitFor(() => brv.fileExists("%DIR%/seen-box"), 600);
  brv.answerModal("Cancel", 0);
}
function apply() {
  if (!waitFor(() => brv.windows().split("|").includes("Shortcut Templates"), 300)) {
    brv.log("no templates window");
    return;
  }
  brv.sleep(1000);
  brv.setFocusTo("Shortcut Templates", "templateList");
  brv.key("Shortcut Templates", "Down");
  brv.sleep(500);
  brv.later(100, "shot()");
  if (!brv.clickButton("Shortcut Templates", "Apply")) brv.log("no Apply");
  brv.sleep(500);
  brv.closeWindows();
}
brv.updateSettings('{"shortcuts":[{"id":"s1","key":"F5","fn":"Cut"}]}');
brv.later(100, "apply()");
brv.openDialog("shortcutTemplates");
brv.log("done");
"done"
