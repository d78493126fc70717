// The Render Graph steps of monitoring_outside.py inside the running
// application: the window by its function, a 200 ms stall of the renderer,
// the summary's late count and a snapshot of the window. __CONFIG__ is
// replaced by the Python side; results are logged as "<name> <JSON>".
const C = __CONFIG__;
function waitFor(test, tenths) {
  for (var i = 0; i < tenths; ++i) {
    if (test()) return true;
    brv.sleep(100);
  }
  return test();
}
function log(name, value) { brv.log(name + " " + JSON.stringify(value)); }

// Step 1 is read by the Python side while this waits.
waitFor(() => brv.fileExists(C.stage2), 600);
log("shown", brv.exec("RenderGraphShowHide"));
waitFor(() => brv.windows().split("|").indexOf("Render Graph") >= 0, 100);
brv.sleep(1500);
brv.stallRender(200);
const late = waitFor(() => /late [1-9]/.test(brv.widgetTexts("Render Graph")), 20);
log("lateShown", late);
log("summary", brv.widgetProperty("Render Graph", "renderGraphSummary", "text"));
log("snapshot", brv.snapshotWindow("Render Graph", C.png));
log("hidden", brv.exec("RenderGraphShowHide"));
waitFor(() => brv.windows().split("|").indexOf("Render Graph") < 0, 50);
log("closed", brv.windows().split("|").indexOf("Render Graph") < 0);

// 3. Statistics: the Output row, and Reset zeroes its Renderer Dropped.
brv.openDialog("statistics");
waitFor(() => brv.windows().split("|").indexOf("Statistics") >= 0, 100);
log("statsRows", brv.tableRows("Statistics"));
brv.click("Statistics", "Reset");
log("statsAfterReset", brv.tableRows("Statistics"));

// 6. Shortcuts panel: the tile of "PreviewInput" Input 1 puts Red on preview.
brv.openDialog("shortcutsPanel");
waitFor(() => brv.windows().split("|").indexOf("Shortcuts") >= 0, 100);
brv.sleep(500);
const area = brv.widgetRect("Shortcuts", "QScrollArea").split(",").map(Number);
log("tileClicked", brv.mouse("Shortcuts", area[0] + 40, area[1] + 40, "click"));
brv.sleep(300);
log("preview", JSON.parse(brv.state()).preview);
"done"
