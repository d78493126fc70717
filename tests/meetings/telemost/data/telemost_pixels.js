// Reads the program's centre once the controller has cut each Telemost
// input to it: the green participant on input 2, then the blue one on 3.
function active() { return JSON.parse(brv.state()).active; }
function near(text, want) {
  var c = text.split(",");
  for (var i = 0; i < 3; ++i) if (Math.abs(Number(c[i]) - want[i]) > 12) return false;
  return true;
}
function waitFor(test, ms) {
  for (var t = 0; t < ms / 100 && !test(); ++t) brv.sleep(100);
  return test();
}
var r = {};
var steps = [["tm-green", [0, 255, 0], "green"], ["tm-blue", [0, 0, 255], "blue"]];
for (var i = 0; i < steps.length; ++i) {
  var s = steps[i];
  waitFor(function () { return active() === s[0]; }, 180000);
  waitFor(function () { return near(brv.outputPixels("960,540"), s[1]); }, 60000);
  r[s[2]] = brv.outputPixels("960,540");
  brv.log("telemost-probe " + s[2] + " " + r[s[2]]);
}
JSON.stringify(r);
