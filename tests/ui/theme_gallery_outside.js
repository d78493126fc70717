// Every Settings page, every Input Settings tab and the Master's Audio
// Settings tabs under each theme of THEMES, driven by theme_gallery_outside.py: each page is shown, saved as
// a picture and logged as "[log] page {json}" with the picture's path and
// where the window draws its texts; the check reads the colours there.
var dir = %DIR%, themes = %THEMES%;
brv.resizeMain(1600, 1000);
function st() { return JSON.parse(brv.state()); }
function waitUntil(test, ms) {
  for (var t = 0; t < ms; t += 100) {
    if (test()) return true;
    brv.sleep(100);
  }
  return test();
}
function fileName(text) { return text.replace(/[^A-Za-z0-9]+/g, "_").replace(/^_|_$/g, ""); }

// One input of each type with tabs of its own; the colour shows the tabs
// every input has.
var types = [["Colour", '{"colour":"#336699","colourMode":"Colour"}'], ["Clock", "{}"],
             ["QRCode", "{}"], ["TestSignal", "{}"], ["AudioVisualizer", "{}"],
             ["AudioMonitor", "{}"], ["Scoreboard", "{}"], ["Teleprompter", "{}"]];
var keys = [];
types.forEach(function (t) {
  var key = brv.addInput(t[0], t[1]);
  if (key) keys.push(key);
  else brv.log("not added " + t[0]);
});
// (a generated input may bring inputs of its own)
waitUntil(function () { return st().inputs.length >= keys.length; }, 30000);
// An effect, so that the Effects tab shows its strength row.
brv.patchInput(keys[0], JSON.stringify({effects: [{id: "g1", type: "GaussianBlur"}]}));

// The title of the open window whose title starts with `start`.
function openTitled(start) {
  var title = "";
  var found = waitUntil(function () {
    var open = brv.windows().split("|").filter(function (t) { return t.indexOf(start) === 0; });
    title = open.length ? open[0] : "";
    return title !== "";
  }, 10000);
  if (!found) brv.log("no window " + start);
  return title;
}

// Shows `tab` of the window titled `title` and logs it; `prepare` runs on
// the shown tab first.
function shoot(theme, title, prefix, tab, prepare) {
  if (!brv.selectTab(title, tab)) {
    brv.log("no tab " + title + " " + tab);
    return;
  }
  brv.sleep(250);
  if (prepare) prepare();
  var png = dir + "/" + theme + "/" + prefix + "_" + fileName(tab) + ".png";
  var areas = JSON.parse(brv.textAreas(title) || "{}");
  var saved = brv.snapshotWindow(title, png);
  brv.log("page " + JSON.stringify({theme: theme, window: prefix, tab: tab, png: saved ? png : "",
                                    areas: areas}));
}

themes.forEach(function (theme) {
  brv.updateSettings(JSON.stringify({display: {theme: theme}}));
  waitUntil(function () { return JSON.parse(brv.settings()).display.theme === theme; }, 10000);
  brv.sleep(300);

  brv.openSettings("display");
  waitUntil(function () { return brv.windows().split("|").indexOf("Settings") >= 0; }, 10000);
  brv.sleep(300);
  var tabs = (JSON.parse(brv.textAreas("Settings") || "{}").tabs || []);
  tabs.forEach(function (tab) { shoot(theme, "Settings", "settings", tab); });
  brv.click("Settings", "Cancel");
  brv.sleep(300);

  var seen = {};
  keys.forEach(function (key, i) {
    var before = brv.windows();
    brv.openInputSettings(key, "General");
    // The window is titled by its input, whichever title that has.
    var title = "";
    waitUntil(function () {
      var open = brv.windows().split("|").filter(function (t) {
        return before.split("|").indexOf(t) < 0;
      });
      title = open.length ? open[0] : "";
      return title !== "";
    }, 10000);
    if (!title) {
      brv.log("no window for input " + (i + 1));
      return;
    }
    brv.sleep(300);
    (JSON.parse(brv.textAreas(title) || "{}").tabs || []).forEach(function (tab) {
      if (seen[tab]) return;
      seen[tab] = true;
      shoot(theme, title, "input", tab);
    });
    brv.closeWindows();
    brv.sleep(300);
  });

  // The Master's Audio Settings; on the EQ tab a band is added and chosen
  // by a double click, so that the band's row is in use.
  brv.openAudioSettings("master");
  var audio = openTitled("Audio Settings");
  if (audio) {
    brv.sleep(300);
    (JSON.parse(brv.textAreas(audio) || "{}").tabs || []).forEach(function (tab) {
      shoot(theme, audio, "audio", tab, tab !== "EQ" ? null : function () {
        var r = brv.widgetRect(audio, "EqGraph").split(",").map(Number);
        if (r.length === 4) {
          brv.mouse(audio, r[0] + Math.round(r[2] / 2), r[1] + Math.round(r[3] / 2), "dblclick");
          brv.sleep(300);
        }
      });
    });
    brv.closeWindows();
    brv.sleep(300);
  }
});
brv.log("gallery done");
