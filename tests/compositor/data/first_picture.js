// The first picture of the running application: after Cut the program is
// the red Colour input carrying the four-quadrant image as a quarter-size
// layer in its top-right quarter. The runner opens first_picture.brvp.
var r = {};
var st = JSON.parse(brv.state());
r.before = st.active + " / " + st.preview;
brv.exec("Cut");
// A few frames for the cut and the image's first picture to be drawn.
brv.sleep(500);
st = JSON.parse(brv.state());
r.after = st.active + " / " + st.preview;
// Centres of the layer's quadrants (the layer covers x 960..1920, y 0..540),
// then points of the red input outside the layer.
r.points = "1200,135;1680,135;1200,405;1680,405;480,270;480,810;1440,810;1919,541";
r.pixels = brv.outputPixels(r.points);
// Saved beside the runner's files (the working folder).
r.saved = brv.saveOutput("o.png");
JSON.stringify(r);
