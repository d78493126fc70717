// The Add Input dialog and the Layer Designer from outside, as an operator
// would use them. Run by add_input_outside.py, which checks the lines.
//
// A modal window holds this script inside its own event loop until it is
// closed, so every step on a window is armed first: a timer looks for the
// window by its title every 100 ms (for up to 30 s) and then acts.
var acted = 0;
function whenOpen(title, code, tries) {
  if (tries === undefined) tries = 300;
  if (tries > 0 && brv.windows().split("|").indexOf(title) < 0) {
    brv.later(100, "whenOpen(" + JSON.stringify(title) + ", " + JSON.stringify(code) + ", " +
                       (tries - 1) + ")");
    return;
  }
  eval(code);
  acted++;
}
function waitActed(count) {
  for (var i = 0; i < 300 && acted < count; ++i) brv.sleep(100);
}
function waitFor(test) {
  for (var i = 0; i < 300 && !test(); ++i) brv.sleep(100);
  return test();
}
const inputs = () => JSON.parse(brv.state()).inputs;

// 1. The Colour page pictured.
brv.log("snapshot " + brv.snapshotInputSelect("Colour", "%DIR%/colour.png"));

// 2. A List from an M3U chosen in its file dialog.
whenOpen("Input Select", 'brv.clickButton("Input Select", "Add")');
whenOpen("Add", 'brv.log("typed " + brv.typeInto("Add", "", "%DIR%/media/list.m3u", "return"));' +
                   'brv.later(300, \'brv.clickButton("Input Select", "OK")\')');
brv.openInputSelect("List");
waitActed(2);
// The new show's two unused Blank inputs are taken first, at their numbers.
waitFor(() => inputs().length >= 1 && inputs()[0].type == "List");
brv.log("list files " + JSON.stringify(inputs()[0].source.files));

// 3. An SRT caller with a pass phrase, then a stream address with secrets.
whenOpen("Input Select",
         'brv.hook("inputSelectField", "streamType=SRT (Caller)");' +
         'brv.hook("inputSelectField", "srtHostname= 127.0.0.1 ");' +
         'brv.hook("inputSelectField", "srtPassphrase=s3cret-phrase");' +
         'brv.clickButton("Input Select", "OK")');
brv.openInputSelect("Stream / SRT");
waitActed(3);
waitFor(() => inputs().length >= 2 && inputs()[1].type == "Stream");
brv.log("srt title " + inputs()[1].title);
whenOpen("Input Select",
         'brv.hook("inputSelectField", "streamUrl=rtmp://u:p@127.0.0.1/app?key=k");' +
         'brv.clickButton("Input Select", "OK")');
brv.openInputSelect("Stream / SRT");
waitActed(4);
waitFor(() => inputs().length == 3);
brv.log("saved " + brv.exec("SavePreset", "", "%DIR%/saved.brvp"));

// 4. Changing a source, left with Escape: nothing changes.
brv.addInput("Colour", '{"colour":"#FF0000","colourMode":"Colour"}');
waitFor(() => inputs().length == 4);
const red = inputs()[3];
brv.changeInputModeless(red.key);
waitFor(() => brv.windows().split("|").indexOf("Input Select") >= 0);
brv.log("while open " + inputs()[3].type);
brv.log("escape " + brv.key("Input Select", "Escape"));
waitFor(() => brv.windows().split("|").indexOf("Input Select") < 0);
brv.sleep(300);
brv.log("after escape " + inputs()[3].type + " " + inputs()[3].title + " " +
        (inputs()[3].title == red.title));

// 5. The Layer Designer from the input's menu: W typed, a drag, Ctrl+Z.
brv.addInput("Colour", '{"colour":"#0000FF","colourMode":"Colour"}');
waitFor(() => inputs().length == 5);
const blue = inputs()[4];
brv.patchInput(red.key, JSON.stringify({layers: [{input: blue.key}]}));
brv.sleep(200);
brv.log("menu " + brv.inputMenu(red.key, "Layer Designer…"));
const designer = "Layer Designer - " + red.title;
waitFor(() => brv.windows().split("|").indexOf(designer) >= 0);
brv.sleep(300);
brv.log("typed W " + brv.typeInto(designer, "1920 px", "400", "return"));
brv.sleep(300);
brv.log("designer open after Enter " + (brv.windows().split("|").indexOf(designer) >= 0));
const layer = () => inputs()[3].layers[0].position;
brv.log("zoomX " + layer().zoomX);
const rect = brv.widgetRect(designer, "layerCanvas").split(",").map(Number);
const cw = rect[2], ch = rect[3];
const pw = cw * 9 / 16 > ch ? ch * 16 / 9 : cw;
const ph = pw * 9 / 16;
const x0 = Math.round(rect[0] + (cw - pw) / 2 + 200 / 1920 * pw);
const y0 = Math.round(rect[1] + (ch - ph) / 2 + ph / 2);
const panBefore = layer().panX;
brv.drag(designer, x0, y0, x0 + 100, y0, 8);
brv.sleep(200);
const panAfter = layer().panX;
brv.log("drag moved " + (Math.abs(panAfter - panBefore) > 0.01));
brv.key(designer, "Z", "ctrl");
brv.sleep(200);
brv.log("undo restored " + (Math.abs(layer().panX - panBefore) < 1e-9));
brv.closeWindows();
"done"
