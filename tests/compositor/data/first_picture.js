// The first picture of the running application: after Cut the program is
// the red Colour input carrying the four-quadrant image as a quarter-size
// layer in its top-right quarter. The runner opens first_picture.brvp.
var r = {};
var st = JSON.parse(brv.state());
r.before = st.active + " / " + st.preview;
brv.exec("Cut");
st = JSON.parse(brv.state());
r.after = st.active + " / " + st.preview;
// Centres of the layer's quadrants (the layer covers x 960..1920, y 0..540),
// then points of the red input outside the layer.
r.points = "1200,135;1680,135;1200,405;1680,405;480,270;480,810;1440,810;1919,541";
// The cut and the image's first picture are drawn a few frames later, on a
// loaded machine much later: read until the picture is the one expected
// (the runner checks each point) or 20 s have passed.
var want = "0,255,0;0,0,255;255,255,255;255,255,0;255,0,0;255,0,0;255,0,0;255,0,0";
var end = Date.now() + 20000;
r.pixels = brv.outputPixels(r.points);
while (r.pixels !== want && Date.now() < end) {
  brv.sleep(50);
  r.pixels = brv.outputPixels(r.points);
}
// Saved beside the runner's files (the working folder).
r.saved = brv.saveOutput("o.png");
JSON.stringify(r);
