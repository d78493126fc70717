// The Input Settings window driven like an operator: General name, a
// trigger, Copy From, the PTZ pad, the SlideShow Settings window from a
// card's menu, and the window closing when its input goes. Run by
// input_settings_outside.py, which answers over TCP where a step says so.
var dir = DIR;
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
brv.exec("AddInput", "", "Colour|#FF0000");
brv.exec("AddInput", "", "Colour|#0000FF");
brv.exec("AddInput", "", "Photos|" + dir + "/photos");
brv.sleep(600);
brv.exec("SetInputName", "1", "Red");
brv.exec("SetInputName", "2", "Blue");
brv.exec("SetLayer", "2", "1,3");
brv.sleep(300);
var key1 = input(1).key, key3 = input(3).key;

// 1. General: the name typed, then renamed over TCP.
brv.openInputSettings(key1, "General");
brv.sleep(500);
brv.log("windows " + brv.windows());
brv.typeInto("Input: 1 Red", "Red", "Studio", "return");
brv.sleep(300);
brv.log("typed");
brv.log("renamed " + waitUntil(function () { return brv.windows().indexOf("Input: 1 Cam") >= 0; }, 30000));

// 2. Triggers: OnTransitionIn runs SetVolume 30.
var title = "Input: 1 Cam";
brv.selectTab(title, "Triggers");
brv.sleep(300);
brv.pickCombo(title, 0, 1);
brv.typeInto(title, "", "30", "tab");
var edits = brv.widgetTexts(title).split("\n").filter(function (l) {
  return l.indexOf("QLineEdit: ") === 0;
}).map(function (l) { return l.substring(11); });
brv.typeInto(title, edits[1], "SetVolume", "tab");
brv.click(title, "Add");
brv.sleep(300);
brv.log("trigger " + JSON.stringify(input(1).triggers));
brv.log("added");
brv.log("volume " + waitUntil(function () { return input(1).audio.volume === 30; }, 30000));

// 3. Copy From: input 2's layers onto input 1.
brv.selectTab(title, "General");
brv.later(500, 'brv.pickCombo("Copy Input Settings From", 0, 1); ' +
               'brv.click("Copy Input Settings From", "Layers"); ' +
               'brv.click("Copy Input Settings From", "OK");');
brv.click(title, "Copy From...");
brv.sleep(300);
brv.log("copied");
waitUntil(function () { return input(3).title === "go"; }, 30000);

// 4. PTZ: a press on the left arrow pans, the release stops.
brv.selectTab(title, "PTZ");
brv.sleep(300);
brv.pickCombo(title, 0, 1);
var pad = brv.widgetRects(title, "ptzPad").split(";")[3].split(",").map(Number);
var px = pad[0] + Math.floor(pad[2] / 2), py = pad[1] + Math.floor(pad[3] / 2);
brv.exec("PTZZoomIn", key1, "1");  // a zoomed picture can pan
brv.sleep(200);
var before = input(1).positionMain.panX;
brv.mouse(title, px, py, "press");
brv.sleep(400);
var during = input(1).positionMain.panX;
brv.mouse(title, px, py, "release");
brv.sleep(200);
var after1 = input(1).positionMain.panX;
brv.sleep(500);
var after2 = input(1).positionMain.panX;
brv.log("ptz " + before + " " + during + " " + after1 + " " + after2);

// 5. The slide show window from input 3's card menu.
brv.capturePopup(dir + "/menu.png", 300, "SlideShow Settings");
var cards = brv.widgetRects("", "InputCard").split(";");
var c = cards[2].split(",").map(Number);
brv.mouse("", c[0] + Math.floor(c[2] / 2), c[1] + Math.floor(c[3] / 3), "right");
brv.sleep(1500);
brv.log("slides " + brv.listItems("SlideShow Settings"));
var list = brv.widgetRect("SlideShow Settings", "QListWidget").split(",").map(Number);
brv.mouse("SlideShow Settings", list[0] + 2 * 164 + 82 + 2, list[1] + 50, "click");
brv.log("selected " + waitUntil(function () { return input(3).selectedIndex === 2; }, 3000));

// 6. Removing input 1 closes its window.
brv.exec("RemoveInput", key1);
brv.log("closed " + waitUntil(function () { return brv.windows().indexOf("Input: 1 ") < 0; }, 1000));
"done"
