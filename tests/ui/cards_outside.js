// Input cards and the T-bar driven with the mouse: two Colour inputs, a
// click on card 1's thumbnail, Cut, a click on card 2's thumbnail, a T-bar
// drag to its middle, and the thumbnail menu's "Reset". Run by
// cards_outside.py, which reads the saved Output pictures.
var dir = DIR;
brv.resizeMain(1800, 1000);
brv.exec("AddInput", "", "Colour|#FF0000");
brv.exec("AddInput", "", "Colour|#0000FF");
brv.sleep(800);
function centre(rect) {
  var r = rect.split(",").map(Number);
  return [r[0] + Math.floor(r[2] / 2), r[1] + Math.floor(r[3] / 2)];
}
var thumbs = brv.widgetRects("Brivane", "thumbnail").split(";");
brv.log("thumbnails " + thumbs.join(";"));
var one = centre(thumbs[0]), two = centre(thumbs[1]);
brv.mouse("Brivane", one[0], one[1], "click");
function previewNumber() {
  var st = JSON.parse(brv.state());
  for (var i = 0; i < st.inputs.length; ++i)
    if (st.inputs[i].key === st.preview) return st.inputs[i].number;
  return 0;
}
brv.log("preview after card 1 " + previewNumber());
var cut = brv.tipButtons("Brivane", "Cut").split(" ")[0];
var c = centre(cut);
brv.mouse("Brivane", c[0], c[1], "click");
// A loaded machine draws the new program late: wait for the Output's centre
// to show what is asked before taking its picture.
function waitCentre(wanted) {
  for (var i = 0; i < 300 && !wanted(brv.outputPixels("960,540").split(",").map(Number)); ++i)
    brv.sleep(100);
}
waitCentre(function (p) { return p[0] > 250 && p[1] < 5 && p[2] < 5; });
brv.log("saved cut " + brv.saveOutput(dir + "/cut.png"));
brv.mouse("Brivane", two[0], two[1], "click");
brv.log("preview after card 2 " + previewNumber());
var tbar = brv.widgetRect("Brivane", "tbar").split(",").map(Number);
var y = tbar[1] + Math.floor(tbar[3] / 2);
brv.drag("Brivane", tbar[0] + 12, y, tbar[0] + tbar[2] / 2, y, 6);
// The drag's last step reaches the picture a few frames later.
waitCentre(function (p) { return Math.abs(p[0] - 127.5) <= 3 && Math.abs(p[2] - 127.5) <= 3; });
brv.log("tbar " + JSON.parse(brv.state()).tbar);
brv.log("saved fade " + brv.saveOutput(dir + "/fade.png"));
brv.capturePopup("", 300, "Reset");
brv.mouse("Brivane", one[0], one[1], "right");
brv.sleep(300);
"done"
