// The Audio Settings dialog driven with the mouse and keys: a band added by
// a double click in the EQ graph raises input 1's level by 6 dB, bus B is
// named, Add Plugin without a plug-in host adds nothing, and the dialog of
// a removed input writes nothing. Run by audio_settings_outside.py.
var wav = WAV;
brv.exec("AddInput", "", "AudioFile|" + wav);
brv.sleep(1500);
var input = JSON.parse(brv.state()).inputs[0];
brv.exec("Play", "1");
brv.sleep(1500);
function level(key) {
  var v = brv.postMeters(key).split(",").map(Number);
  return Math.max(v[0], v[1]);
}
var l0 = level(input.key);
brv.openAudioSettings(input.key);
brv.sleep(500);
var title = "Audio Settings - " + input.title;
brv.log("tab EQ " + brv.selectTab(title, "EQ"));
brv.sleep(300);
var r = brv.widgetRect(title, "EqGraph").split(",").map(Number);
var pw = r[2] - 66, ph = r[3] - 28;
var x = r[0] + 36 + pw * Math.log(1000 / 20) / Math.LN10 / 3;
var y = r[1] + 8 + ph / 2 - 6 / 24 * ph / 2;
brv.mouse(title, Math.round(x), Math.round(y), "dblclick");
brv.sleep(1000);
var l1 = level(input.key);
brv.log("levels " + l0 + " " + l1);
brv.log("eq " + JSON.stringify(JSON.parse(brv.state()).inputs[0].audio.eq));

brv.openAudioSettings("bus:B");
brv.sleep(500);
brv.log("typed " + brv.typeInto("Audio Settings - Bus B", "", "  Drums  ", "return"));
brv.sleep(200);
brv.log("windows " + brv.windows());
brv.log("bus B " + JSON.stringify(JSON.parse(brv.state()).audio.buses.B.name));

brv.log("tab Plugins " + brv.selectTab(title, "Plugins"));
brv.sleep(200);
brv.answerModal("Cancel", 300);
brv.log("add plugin " + brv.clickTip(title, "Add Plugin"));
brv.sleep(800);
brv.log("chain " + JSON.stringify(JSON.parse(brv.state()).inputs[0].audio.plugins || []));

brv.exec("Pause", "1");
brv.openAudioSettings("master");
brv.sleep(500);
// The Master's output row: its device box, then its test signal box.
function masterLevels(done, tries) {
  var v = [0, 0];
  for (var i = 0; i < tries; ++i) {
    v = brv.meters().split(",").map(Number);
    if (done(v)) break;
    brv.sleep(100);
  }
  return v[0].toFixed(6) + "," + v[1].toFixed(6);
}
brv.log("tone on " + brv.pickCombo("Audio Settings - Master", 1, 1));
brv.log("master tone " + masterLevels(function (v) {
  return Math.abs(v[0] - 0.126) <= 0.002 && Math.abs(v[1] - 0.126) <= 0.002;
}, 20));
brv.log("tone off " + brv.pickCombo("Audio Settings - Master", 1, 0));
// The meter falls back smoothly once the tone is off.
brv.log("master off " + masterLevels(function (v) { return v[0] < 0.001 && v[1] < 0.001; }, 30));

brv.log("tab Compressor " + brv.selectTab(title, "Compressor"));
brv.sleep(200);
brv.exec("RemoveInput", "1");
brv.sleep(300);
var knob = brv.widgetRect(title, "ParamKnob").split(",").map(Number);
brv.log("wheel " + brv.wheel(title, knob[0] + 30, knob[1] + 30, 120));
brv.sleep(300);
var fx = JSON.parse(brv.state()).audio.fx || {};
brv.log("fx keys " + Object.keys(fx).join(","));
brv.log("removed " + input.key);
"done"
