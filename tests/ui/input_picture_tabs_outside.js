// The picture tabs of the Input Settings window driven like an operator:
// a Colour Key preset, a drag in the Position box (snapped, then free with
// Ctrl), a layout on the Layers tab with its export, and Auto White
// Balance on a black picture. Run twice by input_picture_tabs_outside.py:
// mode "first" runs every step, mode "import" (a fresh start) imports the
// layers file the first run wrote. Where a step logs "[log] ask ...", the
// controller reads the state document over TCP and then renames input 5 to
// the next "goN", which the script waits for.
//
// A modal window holds this script inside its own event loop until it is
// closed, so every step on one is armed first: a timer looks for the window
// by its title every 100 ms (for up to 30 s) and then acts.
var dir = %DIR%, mode = %MODE%;
brv.resizeMain(1800, 1000);
function st() { return JSON.parse(brv.state()); }
function input(n) { return st().inputs[n - 1]; }
function waitUntil(test, ms) {
  for (var t = 0; t < ms; t += 100) {
    if (test()) return true;
    brv.sleep(100);
  }
  return test();
}
function whenOpen(title, code, tries) {
  if (tries === undefined) tries = 600;
  if (tries > 0 && brv.windows().split("|").indexOf(title) < 0) {
    brv.later(100, "whenOpen(" + JSON.stringify(title) + ", " + JSON.stringify(code) + ", " +
                       (tries - 1) + ")");
    return;
  }
  eval(code);
}
// Answers the next message box titled "Brivane" (the main window reads
// "Brivane" too, so a second one is the box).
function whenMessage(count, tries) {
  if (tries === undefined) tries = 600;
  var open = brv.windows().split("|").filter(function (t) { return t === "Brivane"; }).length;
  if (tries > 0 && open <= count) {
    brv.later(100, "whenMessage(" + count + ", " + (tries - 1) + ")");
    return;
  }
  brv.answerModal("OK", 0);
}
var asked = 0;
function ask(what) {
  asked++;
  brv.log("ask " + what);
  return waitUntil(function () { return input(5).title === "go" + asked; }, 60000);
}

brv.exec("AddInput", "", "Colour|#FF0000");
brv.exec("AddInput", "", "Image|" + dir + "/g.png");
brv.exec("AddInput", "", "Colour|#0000FF");
brv.exec("AddInput", "", "Colour|#000000");
brv.exec("AddInput", "", "Colour|#808080");
waitUntil(function () { return st().inputs.length === 5; }, 30000);
["Red", "Green", "Blue", "Black", "flag"].forEach(function (name, i) {
  brv.exec("SetInputName", String(i + 1), name);
});
waitUntil(function () { return input(4).title === "Black"; }, 30000);
var key1 = input(1).key, key2 = input(2).key, key4 = input(4).key;
var red = "Input: 1 Red";

if (mode === "first") {
  brv.exec("SetLayer", "1", "1,2");
  brv.exec("Cut", "1");
  waitUntil(function () { return input(1).layers[0].input === key2; }, 30000);

  // 1. Colour Key of the picture, automatic preset "2": the green goes.
  brv.openInputSettings(key2, "Colour Key");
  brv.sleep(500);
  brv.log("preset clicked " + brv.clickButton("Input: 2 Green", "2"));
  var pixels = "";
  waitUntil(function () {
    pixels = brv.outputPixels("100,100;960,540");
    var v = pixels.split(/[;,]/).map(Number);
    var want = [255, 0, 0, 255, 255, 255];
    return v.length === 6 && v.every(function (x, i) { return Math.abs(x - want[i]) <= 8; });
  }, 30000);
  brv.log("keyed pixels " + pixels);
  brv.log("key colour " + input(2).colourKey.colour);

  // 2. The Position box of input 1: a drag to 3 px from its left edge
  //    snaps; the same move with Ctrl held does not.
  brv.openInputSettings(key1, "Position");
  brv.sleep(500);
  var box = brv.widgetRect(red, "positionBox").split(",").map(Number);
  var cx = box[0] + Math.floor(box[2] / 2), cy = box[1] + Math.floor(box[3] / 2);
  var toX = box[0] + 3;
  brv.log("box " + box.join(",") + " from " + (cx - box[0]) + " to 3");
  brv.drag(red, cx, cy, toX, cy, 8);
  waitUntil(function () { return input(1).positionMain.panX !== 0; }, 30000);
  brv.log("dragged " + input(1).positionMain.panX);
  ask("dragged");
  brv.clickButton(red, "Reset All");
  waitUntil(function () { return input(1).positionMain.panX === 0; }, 30000);
  brv.sleep(500);
  brv.mouse(red, cx, cy, "press", "ctrl");
  brv.mouse(red, Math.floor((cx + toX) / 2), cy, "move", "ctrl");
  brv.mouse(red, toX, cy, "move", "ctrl");
  brv.mouse(red, toX, cy, "release", "ctrl");
  waitUntil(function () { return input(1).positionMain.panX !== 0; }, 30000);
  brv.log("moved " + input(1).positionMain.panX);
  ask("moved");

  // 3. Layers of input 1: "Side by side", then "Picture in Picture"; the
  //    layers exported, then an export into a folder that is not there.
  brv.exec("SetLayer", "1", "2,3");
  waitUntil(function () { return input(1).layers[1].input === input(3).key; }, 30000);
  brv.selectTab(red, "Layers");
  brv.sleep(500);
  brv.clickTip(red, "Side by side");
  waitUntil(function () { return input(1).layers[0].position.zoom === 0.5; }, 30000);
  brv.clickTip(red, "Picture in Picture");
  waitUntil(function () { return input(1).layers[1].position.zoom === 0.3; }, 30000);
  brv.log("layout " + JSON.stringify(input(1).layers.slice(0, 2).map(function (l) {
    return l.position;
  })));
  ask("layout");
  whenOpen("Export Layers",
           'brv.log("export typed " + brv.typeInto("Export Layers", "Red Layers.json", ' +
               JSON.stringify(dir + "/l.json") + ', "return"))');
  brv.clickButton(red, "Export");
  brv.log("exported " + waitUntil(function () { return brv.fileExists(dir + "/l.json"); }, 30000));
  var boxes = brv.windows().split("|").filter(function (t) { return t === "Brivane"; }).length;
  whenOpen("Export Layers",
           'brv.log("bad export typed " + brv.typeInto("Export Layers", "Red Layers.json", ' +
               '"/nonexistent/l.json", "return")); whenMessage(' + boxes + ');');
  brv.clickButton(red, "Export");
  brv.sleep(500);
  brv.log("nonexistent written " + brv.fileExists("/nonexistent/l.json"));

  // 4. Auto White Balance on a black picture: a message, nothing written.
  var before = JSON.stringify(input(4));
  brv.openInputSettings(key4, "Colour Adjust");
  brv.sleep(500);
  brv.log("balance clicked " + brv.clickButton("Input: 4 Black", "Auto White Balance"));
  brv.log("no video " + waitUntil(function () {
    return brv.widgetTexts("").indexOf("No video to analyse") >= 0;
  }, 30000));
  brv.sleep(300);
  brv.log("black unchanged " + (JSON.stringify(input(4)) === before));
} else {
  // A fresh start: the exported layers imported into input 1.
  brv.openInputSettings(key1, "Layers");
  brv.sleep(500);
  whenOpen("Import Layers",
           'brv.log("import typed " + brv.typeInto("Import Layers", "", ' +
               JSON.stringify(dir + "/l.json") + ', "return"))');
  brv.clickButton(red, "Import");
  brv.log("imported " + waitUntil(function () {
    return input(1).layers[1].input === input(3).key;
  }, 30000));
  ask("imported");
}
"done"
