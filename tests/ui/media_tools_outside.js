// The tool windows and media jobs of media_tools_outside.py, driven inside
// the running application. The Python side puts its paths in place of
// __CONFIG__; each result is logged as "<name> <JSON>".
const C = __CONFIG__;
function waitFor(test, tenths) {
  for (var i = 0; i < tenths; ++i) {
    if (test()) return true;
    brv.sleep(100);
  }
  return test();
}
function log(name, value) { brv.log(name + " " + JSON.stringify(value)); }
function hasWindow(title) { return brv.windows().split("|").indexOf(title) >= 0; }

// 1. Media jobs through the harness, good and bad input.
log("remux", brv.mediaJob("remux", C.mp4, C.remuxOut));
log("repair", brv.mediaJob("repair", C.cutAvi, C.repairOut));
log("prores", brv.mediaJob("prores", C.mp4, C.proresOut));
log("nul", brv.mediaJob("remux", C.mp4 + "\u0000.mp4", C.dir + "/nul.mp4"));
log("fifo", brv.mediaJob("remux", C.fifo, C.dir + "/fifo.mp4"));
log("missingFolder", brv.mediaJob("remux", C.mp4, C.dir + "/missing/x.mp4"));
log("empty", brv.mediaJob("remux", C.empty, C.dir + "/e.mp4"));
log("text", brv.mediaJob("remux", C.text, C.dir + "/t.mp4"));
log("unknownKind", brv.mediaJob("squash", C.mp4, C.dir + "/u.mov"));
log("sequence", brv.mediaJob("sequence", C.clip2s, C.dir + "/frames/f.png"));

// Media Converter: Stop while the file converts.
brv.openDialog("mediaConverter");
waitFor(() => hasWindow("Brivane Media Converter"), 100);
log("added", brv.hook("mediaConverterAdd", C.big));
brv.click("Brivane Media Converter", "Begin Conversion");
brv.sleep(700);
log("stopClicked", brv.click("Brivane Media Converter", "Stop Conversion"));
const stopped = waitFor(() => brv.widgetProperty("Brivane Media Converter", "begin", "text") === "Begin Conversion", 600);
log("converterRows", brv.tableRows("Brivane Media Converter"));
log("converterStopped", stopped);

// 2. Video Tools: an image sequence into a folder whose name holds a "%".
brv.openDialog("videoTools");
waitFor(() => hasWindow("Brivane Video Tools"), 100);
brv.pickCombo("Brivane Video Tools", 0, 1);
brv.typeInto("Brivane Video Tools", "sourceField", C.clip2s, "tab");
brv.typeInto("Brivane Video Tools", "outputField", C.seqDir + "/clip.png", "tab");
brv.click("Brivane Video Tools", "Convert");
waitFor(() => brv.widgetProperty("Brivane Video Tools", "status", "text").indexOf("Converting") < 0, 1200);
log("videoTools", brv.widgetProperty("Brivane Video Tools", "status", "text"));

// 4. Diagnostics: scan, then Save Log with the name typed into its dialog.
brv.openDialog("diagnostics");
waitFor(() => hasWindow("Brivane Diagnostics"), 100);
brv.click("Brivane Diagnostics", "Start Scan");
const report = brv.widgetProperty("Brivane Diagnostics", "report", "plainText");
brv.later(1000, "brv.typeInto('Save Log', '', " + JSON.stringify(C.log) + ", 'return')");
brv.click("Brivane Diagnostics", "Save Log...");
waitFor(() => brv.fileExists(C.log), 100);
log("savedEqualsView", brv.readFile(C.log) === report && report.length > 0);
log("lists127", report.indexOf("  Address: 127.0.0.1") >= 0);
log("endsScanCompleted", report.endsWith("\n\nScan completed."));
log("hwDecoders", report.split("\n").filter((l) => l.startsWith("Hardware decoders: ")).join("|"));

// 3. The network test; the Python side reads /nettest between the stages.
brv.exec("NetworkTest");
log("netA", "started");
waitFor(() => brv.fileExists(C.stageB), 2400);
brv.exec("NetworkTest");
log("netB", "started");
waitFor(() => brv.fileExists(C.stageC), 2400);
brv.updateSettings(JSON.stringify({options: {netTestServer: "Yandex"}}));
brv.exec("NetworkTest");
log("netC", "started");
waitFor(() => brv.fileExists(C.stageD), 2400);
"done"
