// Waits until a controller has cut the red input 1 to the program (over
// TCP, while this script sleeps), then reads the program's pixels: the blue
// input 2 is its layer 1 in the top-right quarter.
var r = {};
for (var i = 0; i < 300 && JSON.parse(brv.state()).active !== "in-red"; ++i) brv.sleep(100);
r.active = JSON.parse(brv.state()).active;
brv.sleep(500);  // a few frames for the cut to be drawn
r.pixels = brv.outputPixels("1440,270;480,810");
JSON.stringify(r);
