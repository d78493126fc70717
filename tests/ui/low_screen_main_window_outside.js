// The main window on a low screen, step by step: as it opened, with the
// docked Audio Mixer shown, after the mixer is hidden again, and with the
// Command Palette open. At each step it logs
// "step <n> <name>|<bars>|<card list>|<card stripes>", saves the main
// window's own picture as %DIR%/own-<n>.png and waits for the check's file
// %DIR%/seen-<n> before the next.
brv.addInput("Colour", "{}");
brv.addInput("Colour", "{}");
function waitFor(test, tenths) {
  for (var i = 0; i < tenths && !test(); ++i) brv.sleep(100);
  return test();
}
function mainTitle() {
  return brv.windows().split("|").find(t => t === "Brivane" || t.startsWith("Brivane ")) || "";
}
function step(n, name) {
  // Laid out on the next turns of the event loop, and placed by a window
  // manager when there is one.
  brv.sleep(2500);
  const title = mainTitle();
  brv.snapshotWindow(title, "%DIR%/own-" + n + ".png");
  brv.log("step " + n + " " + name + "|" + brv.widgetRects(title, "darkBar") + "|" +
          brv.widgetRect(title, "inputList") + "|" + brv.widgetRects(title, "stripe"));
  waitFor(() => brv.fileExists("%DIR%/seen-" + n), 600);
}
waitFor(() => mainTitle() !== "", 300);
step(0, "opened");
brv.exec("AudioMixerShowHide");
step(1, "with the Audio Mixer");
brv.exec("AudioMixerShowHide");
step(2, "after the Audio Mixer");
brv.openDialogAsync("commandPalette");
waitFor(() => brv.windows().split("|").includes("Command Palette"), 300);
step(3, "with the Command Palette");
brv.log("done");
"done"
