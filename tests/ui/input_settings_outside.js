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
// The menu opens on a right click on the card's picture; the click is tried
// again should no window have come up (a card rebuilt under the click).
function openSlideShow(attempt) {
  brv.capturePopup(dir + "/menu" + attempt + ".png", 300, "SlideShow Settings");
  var thumbs = brv.widgetRects("", "thumbnail").split(";");
  var c = thumbs[2].split(",").map(Number);
  var hit = brv.mouse("", c[0] + Math.floor(c[2] / 2), c[1] + Math.floor(c[3] / 2), "right");
  brv.log("menu " + attempt + " " + hit + " " + thumbs.length);
  // The window opens once the menu's entry is picked and fills its list: on
  // a loaded machine that can take seconds.
  return waitUntil(function () {
    return brv.listItems("SlideShow Settings").split("|").length === 3;
  }, attempt < 3 ? 10000 : 30000);
}
for (var attempt = 1; attempt <= 3 && !openSlideShow(attempt); ++attempt) {}
brv.sleep(300);
brv.log("slides " + brv.listItems("SlideShow Settings"));
var list = brv.widgetRect("SlideShow Settings", "QListWidget").split(",").map(Number);
brv.mouse("SlideShow Settings", list[0] + 2 * 164 + 82 + 2, list[1] + 50, "click");
brv.log("selected " + waitUntil(function () { return input(3).selectedIndex === 2; }, 3000));

// 6. Removing input 1 closes its window.
brv.exec("RemoveInput", key1);
brv.log("closed " + waitUntil(function () { return brv.windows().indexOf("Input: 1 ") < 0; }, 1000));

function byKey(key) {
  var all = st().inputs;
  for (var i = 0; i < all.length; ++i) if (all[i].key === key) return all[i];
  return null;
}

// 7. A Replay input's button brings up the Instant Replay panel.
var replayKey = brv.addInput("Replay", "{}");
brv.sleep(500);
brv.exec("SetInputName", replayKey, "Slowmo");
brv.openInputSettings(replayKey, "General");
brv.sleep(500);
brv.log("replay before " + st().ui.replayVisible);
brv.click("Slowmo", "Show Instant Replay Controller");
brv.log("replay shown " + waitUntil(function () {
  return st().ui.replayVisible === true && st().ui.bottomTab === "Replay";
}, 5000));
brv.exec("RemoveInput", replayKey);

// 8. Video Delay: "Save" reads "Saving…" while the clip is written, then
// "Save" again; the clip lands in a List input.
var delayKey = brv.addInput("VideoDelay", JSON.stringify({params: {delaySaveSeconds: 2}}));
brv.sleep(500);
brv.exec("SetInputName", delayKey, "Delayed");
brv.sleep(3000);  // the ring fills with the Output
brv.openInputSettings(delayKey, "General");
brv.sleep(500);
function saveText() { return brv.widgetProperty("Delayed", "delaySave", "text"); }
var saveBefore = saveText();
brv.click("Delayed", "Save");
var sawSaving = waitUntil(function () { return saveText() === "Saving\u2026"; }, 5000);
var savedAgain = waitUntil(function () {
  return saveText() === "Save" && brv.widgetProperty("Delayed", "delaySave", "enabled") === "true";
}, 120000);
var clips = st().inputs.filter(function (i) { return i.type === "List"; }).map(function (i) {
  return i.list ? i.list.items.length : 0;
});
brv.log("delay " + saveBefore + "|" + sawSaving + "|" + savedAgain + "|" + JSON.stringify(clips));

// 9. Video Call: the sent quality is stored; connecting shows its rows.
var callKey = brv.addInput("VideoCall", "{}");
brv.sleep(500);
brv.exec("SetInputName", callKey, "Guest");
brv.openInputSettings(callKey, "General");
brv.sleep(500);
var texts = brv.widgetTexts("Guest");
brv.log("call host " + (texts.indexOf("Waiting for guest (black until a guest joins)") >= 0) + " " +
        (texts.indexOf("Received from the guest") >= 0));
brv.setFocusTo("Guest", "sentResolution");
brv.key("Guest", "Up", "");  // 1280x720 -> 1920x1080
brv.sleep(300);
var sent = byKey(callKey).source.call;
brv.log("call sent " + sent.returnResolution + " " + sent.returnKbps + " " + sent.returnFps);
brv.setFocusTo("Guest", "callMode");
brv.key("Guest", "Down", "");  // Host a Call -> Connect to Call
brv.sleep(300);
texts = brv.widgetTexts("Guest");
brv.log("call connect " + byKey(callKey).source.call.tab + "|" +
        (texts.indexOf("Sent to the other Brivane (it chooses the quality)") >= 0) + "|" +
        (texts.indexOf("Received from the guest") < 0) + "|" +
        brv.widgetProperty("Guest", "callStatus", "text"));
"done"
