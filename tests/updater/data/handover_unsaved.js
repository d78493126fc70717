// An unsaved production, then a second start hands over a preset: the
// question comes first, and Cancel keeps the production as it is.
brv.exec("AddInput", "", "Colour");
brv.exec("AddInput", "", "Colour");
brv.exec("SavePreset", "", "%DIR%/other.brvp");
brv.exec("Cut");
const before = JSON.parse(brv.state());
brv.log("ready " + before.active);
// The question comes whenever the hand-over arrives, and it runs inside
// whichever wait is current: a Cancel stays armed until the test has seen
// the question answered.
for (let i = 0; i < 150 && !brv.fileExists("%DIR%/answered"); i++) {
  brv.answerModal("Cancel", 600);
  brv.sleep(400);
}
const after = JSON.parse(brv.state());
brv.log("after " + after.active + " " + after.presetName);
"done"
