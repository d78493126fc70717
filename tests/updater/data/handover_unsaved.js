// An unsaved production, then a second start hands over a preset: the
// question comes first, and Cancel keeps the production as it is.
brv.exec("AddInput", "", "Colour");
brv.exec("AddInput", "", "Colour");
brv.exec("SavePreset", "", "%DIR%/other.brvp");
brv.exec("Cut");
const before = JSON.parse(brv.state());
brv.log("ready " + before.active);
brv.answerModal("Cancel", 5000);
brv.sleep(6000);
const after = JSON.parse(brv.state());
brv.log("after " + after.active + " " + after.presetName);
"done"
