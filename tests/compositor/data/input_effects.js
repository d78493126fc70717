// Input processing and effects in the running application: each input of
// input_effects.brvp is cut to in turn and the program read at its centre
// and near its top-left corner.
var r = {};
var keys = ["in-keyed", "in-white", "in-lut", "in-mask"];
for (var i = 0; i < keys.length; ++i) {
  brv.exec("Cut", keys[i]);
  // A few frames for the cut and the input's picture to be drawn.
  brv.sleep(400);
  var st = JSON.parse(brv.state());
  r[keys[i]] = {active: st.active, pixels: brv.outputPixels("960,540;10,10")};
}
JSON.stringify(r);
