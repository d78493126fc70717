// Captures and the multiview of the running application: the program is
// the red Colour input, the preview the blue one (captures.brvp).
var r = {};
brv.sleep(500);
// Thirty synchronous captures of the program at 1280x720, each right after
// a finished frame: successes, failures, median and longest wait in ms.
r.stats = brv.captureNowStats(30, 1280, 720);
// MultiView 1 is drawn while watched. Its default layout puts the preview
// top left and the program top right; the points are the two pictures'
// centres and the preview's tally frame on its left edge.
brv.watchView("Multiview1", true);
brv.sleep(800);
r.multiview = brv.viewPixels("Multiview1", "480,286;1440,286;36,286");
brv.watchView("Multiview1", false);
JSON.stringify(r);
