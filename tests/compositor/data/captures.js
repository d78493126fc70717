// Captures and the multiview of the running application: the program is
// the red Colour input, the preview the blue one (captures.brvp).
var r = {};

// True when every "r,g,b" of `got` ("a;b;c") lies within 3 of `want`.
function near(got, want) {
  var g = String(got).split(";"), w = want.split(";");
  if (g.length !== w.length) return false;
  for (var i = 0; i < w.length; ++i) {
    var a = g[i].split(","), b = w[i].split(",");
    if (a.length !== 3) return false;
    for (var c = 0; c < 3; ++c)
      if (Math.abs(Number(a[c]) - Number(b[c])) > 3) return false;
  }
  return true;
}

// Polls `read` until it gives `want` or 30 s pass (a loaded machine draws
// its first frames late); the last reading.
function waitFor(read, want) {
  var deadline = Date.now() + 30000, got = read();
  while (!near(got, want) && Date.now() < deadline) {
    brv.sleep(200);
    got = read();
  }
  return got;
}

waitFor(function () { return brv.outputPixels("960,540"); }, "255,0,0");
// Thirty synchronous captures of the program at 1280x720, each right after
// a finished frame: successes, failures, median and longest wait in ms.
r.stats = brv.captureNowStats(30, 1280, 720);
// MultiView 1 is drawn while watched. Its default layout puts the preview
// top left and the program top right; the points are the two pictures'
// centres and the preview's tally frame on its left edge.
brv.watchView("Multiview1", true);
r.multiview = waitFor(function () { return brv.viewPixels("Multiview1", "480,286;1440,286;36,286"); },
                      "0,0,255;255,0,0;224,128,0");
brv.watchView("Multiview1", false);
JSON.stringify(r);
