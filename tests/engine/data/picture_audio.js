// Waits until a controller has cut the red input 1 to the program (over
// TCP, while this script sleeps), then reads the program's pixels: the blue
// input 2 is its layer 1 in the top-right quarter.
var r = {};
for (var i = 0; i < 300 && JSON.parse(brv.state()).active !== "in-red"; ++i) brv.sleep(100);
r.active = JSON.parse(brv.state()).active;
// The cut shows with the next frames, which a loaded software renderer
// draws slowly: wait (up to ten seconds) until the red input fills the
// bottom-left, then read both points.
for (var t = 0; t < 100 && brv.outputPixels("480,810") !== "255,0,0"; ++t) brv.sleep(100);
r.pixels = brv.outputPixels("1440,270;480,810");
JSON.stringify(r);
