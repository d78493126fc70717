// A 200-input production saved as a preset, then edited: the autosave
// writes the Last Preset on its background writer while the frames run.
// The runner puts `var DIR = "...";` before this script.
var inputs = [];
for (var i = 0; i < 200; ++i)
  inputs.push({key: "in" + i, number: i + 1, title: "Input " + (i + 1), type: "Colour"});
brv.updateState(JSON.stringify({inputs: inputs, active: "in0", preview: "in1"}));
var file = DIR + "/show.brvp";
var saveReply = brv.exec("SavePreset", "", file);
var afterSave = JSON.parse(brv.state());
brv.frameGapsStart();
brv.patchInput("in7", '{"title": "Edited"}');
brv.sleep(2500);  // the Last Preset is written 1.5 s after the edit
var gaps = brv.frameGaps();
var saved = JSON.parse(brv.readFile(file));
var now = brv.state();
JSON.stringify({
  saveReply: saveReply,
  savedInputs: saved.state.inputs.length,
  presetName: afterSave.presetName,
  presetPath: afterSave.presetPath,
  frameGaps: gaps,
  fps: brv.fps(),
  stateHasRenderFigures: now.indexOf("renderFps") >= 0 || now.indexOf("droppedFrames") >= 0
})
