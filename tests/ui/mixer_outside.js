// The audio mixer panel driven with the mouse: two sound inputs from a
// 1 kHz file (input 1 playing, input 2 paused), a bus button, the fader
// dragged to both ends, the panel detached into its own window, and the
// bus manager. Run by mixer_outside.py, which answers the "[log] ask ..."
// lines over the TCP API and reads the window's picture.
var dir = DIR;
var wav = WAV;
brv.resizeMain(1800, 1000);
brv.exec("AddInput", "", "AudioFile|" + wav);
brv.exec("AddInput", "", "AudioFile|" + wav);
brv.sleep(1500);
brv.exec("Play", "1");
brv.exec("Pause", "2");
if (!JSON.parse(brv.state()).ui.audioMixerVisible) brv.exec("AudioMixerShowHide");
brv.sleep(1000);

function rect(text) { return text.split(" ")[0].split(",").map(Number); }
function centre(r) { return [r[0] + Math.floor(r[2] / 2), r[1] + Math.floor(r[3] / 2)]; }
function inside(r, outer) {
  return r[0] >= outer[0] && r[0] < outer[0] + outer[2] && r[1] >= outer[1] &&
         r[1] < outer[1] + outer[3];
}
// Waits until the checker answered the question.
function ask(name) {
  brv.log("ask " + name);
  for (var i = 0; i < 100 && !brv.fileExists(dir + "/" + name); ++i) brv.sleep(100);
}

var strips = brv.widgetRects("", "Strip").split(";");
brv.log("strips " + strips.length);
var one = rect(strips[2]);
var tips = brv.tipButtons("", "Bus A. Right-click for buses C-G").split(";");
for (var i = 0; i < tips.length; ++i) {
  var b = rect(tips[i]);
  if (inside(b, one)) {
    var c = centre(b);
    brv.mouse("", c[0], c[1], "click");
  }
}
brv.sleep(300);
ask("routing");

var faders = brv.widgetRects("", "VFader").split(";");
var fader = null;
for (var j = 0; j < faders.length; ++j)
  if (inside(rect(faders[j]), one)) fader = rect(faders[j]);
var x = fader[0] + Math.floor(fader[2] / 2);
brv.drag("", x, fader[1] + 6, x, fader[1] + fader[3] + 200, 8);
brv.sleep(300);
ask("volume-bottom");
brv.drag("", x, fader[1] + fader[3] - 6, x, fader[1] - 200, 8);
brv.sleep(300);
ask("volume-top");

brv.log("detach " + brv.clickTip("", "Detach the Audio Mixer into its own window"));
brv.sleep(1000);
brv.log("windows " + brv.windows());
var detached = brv.widgetRects("Audio Mixer", "Strip").split(";");
var meters = brv.widgetRects("Audio Mixer", "Meter").split(";");
function meterIn(strip) {
  for (var k = 0; k < meters.length; ++k)
    if (inside(rect(meters[k]), strip)) return meters[k];
  return "";
}
brv.log("meter1 " + meterIn(rect(detached[2])));
brv.log("meter2 " + meterIn(rect(detached[3])));
brv.log("snapshot " + brv.snapshotWindow("Audio Mixer", dir + "/mixer.png"));

brv.openDialog("audioBusManager");
brv.sleep(500);
brv.log("windows " + brv.windows());
"done"
