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

// 4. Overlay Settings: overlay 1 made a picture in picture and its box dragged
// from the lower-right quarter (its place on a new channel) to the upper-left
// one; OK, then input 2 as overlay 1.
function near(text, want) {
  const got = String(text).split(";").map(p => p.split(",").map(Number));
  return got.length === want.length && got.every((c, i) => c.length === 3 &&
      c.every((v, k) => Math.abs(v - want[i][k]) <= 8));
}
brv.openDialog("overlay:0");
waitFor(() => brv.windows().split("|").indexOf("Overlay Settings") >= 0, 100);
brv.sleep(300);
// Overlay 1 becomes a picture-in-picture overlay (the box moves only then).
log("pipType", brv.pickCombo("Overlay Settings", 1, 1));
const boxText = brv.widgetRect("Overlay Settings", "pipBox");
log("pipBoxRect", boxText);
const box = boxText.split(",").map(Number);
const cx = box[0] + Math.round(box[2] / 2), cy = box[1] + Math.round(box[3] / 2);
log("pipDragged", brv.drag("Overlay Settings", cx, cy, cx - box[2] / 2, cy - box[3] / 2, 8));
log("overlayOk", brv.click("Overlay Settings", "OK"));
waitFor(() => brv.windows().split("|").indexOf("Overlay Settings") < 0, 50);
log("overlayIn", brv.exec("OverlayInput1In", "2"));
const points = "160,90;480,270";
waitFor(() => near(brv.outputPixels(points), [[0, 0, 255], [255, 0, 0]]), 100);
log("overlayPixels", brv.outputPixels(points));
brv.exec("OverlayInput1Out");

// 5. Triggers Manager: input 1's OnTransitionIn -> SetVolume 30 unticked
// does not fire when input 1 is cut to; ticked again, it does.
function volume() {
  const red = JSON.parse(brv.state()).inputs.filter(i => i.key === "in-red")[0];
  return red && red.audio ? red.audio.volume : null;
}
function cutAway() {
  brv.exec("Cut", "2");
  waitFor(() => JSON.parse(brv.state()).active === "in-blue", 50);
  brv.exec("Cut", "1");
  waitFor(() => JSON.parse(brv.state()).active === "in-red", 50);
}
brv.openDialog("triggers");
waitFor(() => brv.windows().split("|").some(t => t.indexOf("Triggers Manager") === 0), 100);
log("triggerRows", brv.tableRows("Triggers Manager"));
const volumeBefore = volume();
brv.clickTableRow("Triggers Manager", 0);
brv.setFocusTo("Triggers Manager", "QTableWidget");
brv.key("Triggers Manager", "Space");
log("triggerOff", JSON.parse(brv.state()).inputs.filter(i => i.key === "in-red")[0].triggers[0].enabled);
cutAway();
brv.sleep(1000);
log("volumeUnticked", [volumeBefore, volume()]);
brv.key("Triggers Manager", "Space");
cutAway();
waitFor(() => volume() === 30, 50);
log("volumeTicked", volume());

// 6. Shortcuts panel: the tile of "PreviewInput" Input 1 puts Red on preview.
brv.openDialog("shortcutsPanel");
waitFor(() => brv.windows().split("|").indexOf("Shortcuts") >= 0, 100);
brv.sleep(500);
const area = brv.widgetRect("Shortcuts", "QScrollArea").split(",").map(Number);
log("tileClicked", brv.mouse("Shortcuts", area[0] + 40, area[1] + 40, "click"));
brv.sleep(300);
log("preview", JSON.parse(brv.state()).preview);
"done"
