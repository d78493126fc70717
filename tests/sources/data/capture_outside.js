// Run by capture_outside.py, which puts PRESET and DIR in front of it.
// Program pixels of a screen and a window capture, the window capture's
// error while its window is gone, the camera input's error, and what the
// audio inputs report and show.
var r = {};
function input(key) {
  var inputs = JSON.parse(brv.state()).inputs;
  for (var i = 0; i < inputs.length; ++i) if (inputs[i].key === key) return inputs[i];
  return {};
}
function waitFor(test, ms) {
  for (var t = 0; t < ms; t += 100) {
    if (test()) return true;
    brv.sleep(100);
  }
  return test();
}
var QUADRANTS = "600,270;1320,270;600,810;1320,810";
var PICTURE = "255,0,0;0,255,0;0,0,255;255,255,255";
brv.resizeMain(640, 480);
brv.exec("OpenPreset", "", PRESET);
// Brivane's own window sits at the top left; these points are outside it.
waitFor(function () { return brv.outputPixels("1800,1000;1000,700") === "51,102,204;51,102,204"; },
        10000);
r.desk = brv.outputPixels("1800,1000;1000,700");
brv.exec("ActiveInput", "2");
waitFor(function () { return brv.outputPixels(QUADRANTS) === PICTURE; }, 5000);
r.win = brv.outputPixels(QUADRANTS);
brv.saveOutput(DIR + "/phase1.png");
waitFor(function () { return (input("in-win").error || "").indexOf("waiting for the window") >= 0; },
        10000);
r.waiting = input("in-win").error || "";
brv.saveOutput(DIR + "/phase2.png");
waitFor(function () {
  return !input("in-win").error && brv.outputPixels(QUADRANTS) === PICTURE;
}, 10000);
r.back = brv.outputPixels(QUADRANTS);
r.backError = input("in-win").error || "";
r.camera = input("in-cam").error || "";
var mic = input("in-mic");
r.mic = {error: mic.error || "", width: mic.width, height: mic.height,
         channels: mic.audioSourceChannels};
brv.exec("ActiveInput", "5");
waitFor(function () { return brv.outputPixels("960,540") === "20,24,29"; }, 5000);
r.micCard = brv.outputPixels("960,540");
r.gone = input("in-gone").error || "";
JSON.stringify(r);
