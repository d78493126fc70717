// Input processing and effects in the running application: each input of
// input_effects.brvp is cut to in turn and the program read at its centre
// and near its top-left corner.
var r = {};
var keys = ["in-keyed", "in-white", "in-lut", "in-mask"];
var centre = function() { return brv.outputPixels("960,540"); };
var previous = centre();
for (var i = 0; i < keys.length; ++i) {
  brv.exec("Cut", keys[i]);
  // The cut shows with the next frames, which a loaded software renderer
  // draws slowly: wait (up to five seconds) until the centre has left the
  // last input's colour (each input here shows another) and held still.
  var last = previous, still = 0;
  for (var t = 0; t < 50 && still < 3; ++t) {
    brv.sleep(100);
    var now = centre();
    still = now === last && now !== previous ? still + 1 : 0;
    last = now;
  }
  previous = last;
  var st = JSON.parse(brv.state());
  r[keys[i]] = {active: st.active, pixels: brv.outputPixels("960,540;10,10")};
}
JSON.stringify(r);
