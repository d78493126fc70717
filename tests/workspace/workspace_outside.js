// The harness side of workspace_outside.py: what the control protocol cannot
// do (reading the Output's pixels, adding an SRT input with a pass phrase,
// the input menu and its dialogs). Each step waits for a file the check
// writes into DIR, then logs what it saw.
function waitFile(name) {
  for (var i = 0; i < 3000 && !brv.fileExists(DIR + "/" + name) && !brv.fileExists(DIR + "/done"); ++i)
    brv.sleep(100);
  return brv.fileExists(DIR + "/" + name);
}
function arg(name) { return brv.readFile(DIR + "/" + name).trim(); }
function waitFor(test) {
  for (var i = 0; i < 300 && !test(); ++i) brv.sleep(100);
  return test();
}
const POINTS = "200,150;960,540;1700,900;500,800;1500,300";
brv.log("ready");

// 2. The Output's pixels, read whenever the check asks ("pixels-<n>"),
// until it says "pixels-done".
for (var n = 1; ; ++n) {
  for (var i = 0; i < 6000 && !brv.fileExists(DIR + "/pixels-" + n) &&
                  !brv.fileExists(DIR + "/pixels-done") && !brv.fileExists(DIR + "/done"); ++i)
    brv.sleep(50);
  if (!brv.fileExists(DIR + "/pixels-" + n)) break;
  brv.log("pixels-" + n + " " + brv.outputPixels(POINTS));
}

// 3. An SRT input whose pass phrase must stay out of the history.
waitFile("srt");
brv.addInput("Stream", JSON.stringify({streamType: "SRT (Caller)",
                                       srt: {hostname: "127.0.0.1", port: Number(arg("srt")),
                                             passphrase: "s3cret"}}));
waitFor(() => JSON.parse(brv.state()).inputs.some(i => i.type == "Stream"));
brv.log("srt added");
waitFile("long-note");
var long = "";
for (var i = 0; i < 10240; ++i) long += "n";
brv.log("long note " + brv.exec("PresetSnapshot", "", long));

// 4. Replace Source… on the Anchor placeholder, with a colour.
waitFile("replace");
brv.log("menu " + brv.inputMenu(arg("replace"), "Replace Source…"));
const dialog = "Replace Source: Anchor";
brv.log("dialog " + waitFor(() => brv.windows().split("|").indexOf(dialog) >= 0));
brv.log("kind " + brv.pickCombo(dialog, 0, 4));
brv.answerModal("OK", 800);
brv.log("ok " + brv.clickButton(dialog, "OK"));
brv.log("closed " + waitFor(() => brv.windows().split("|").indexOf(dialog) < 0));

waitFile("done");
"finished"
