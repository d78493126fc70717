// The VST3 host driven through its functions while input 1 plays a 1 kHz
// file: the gain plug-in halves the input's level, the dump lists the
// broken bundles as failed (the hanging one as not scanned yet), a preset keeps the parameter, and the editors
// open (the plug-in's own X11 view, the generic editor of one without a
// view). Run by vst3_outside.py, which answers the "[log] ask ..." lines.
var dir = DIR;
var wav = WAV;
brv.exec("AddInput", "", "AudioFile|" + wav);
brv.sleep(1500);
var input = JSON.parse(brv.state()).inputs[0];
brv.exec("Play", "1");
brv.sleep(1500);
function level() {
  var v = brv.postMeters(input.key).split(",").map(Number);
  return Math.max(v[0], v[1]);
}
function ask(name) {
  brv.log("ask " + name);
  for (var i = 0; i < 600 && !brv.fileExists(dir + "/" + name); ++i) brv.sleep(100);
}
brv.log("L0 " + level());

// The scan (three broken bundles, one of which hangs until its time limit
// and is tried once more after it) reaches the gain plug-in before it can be
// added.
var added = "not tried";
for (var t = 0; t < 240; ++t) {
  added = brv.exec("VstAddPlugin", "1", "Brivane Test Gain");
  if (added === "") break;
  brv.sleep(500);
}
brv.log("added " + (added === "" ? "ok" : added));
brv.sleep(1000);
brv.exec("VstSetParameter", "1", "1,0,0.5");
brv.sleep(1500);
brv.log("L1 " + level());
brv.exec("VstDump");
ask("dump");

brv.exec("VstStoreState", "1", "1");
brv.log("saved " + brv.exec("SavePreset", "", dir + "/p.brvp"));
brv.log("opened " + brv.exec("OpenPreset", "", dir + "/p.brvp"));
brv.sleep(2000);
brv.exec("VstDump");
ask("preset");

brv.log("show " + brv.exec("AudioPluginShow", "1", "1"));
brv.sleep(1500);
ask("editor");
brv.exec("VstAddPlugin", "1", "Brivane Test Mono");
brv.sleep(1000);
brv.log("show2 " + brv.exec("AudioPluginShow", "1", "2"));
brv.sleep(1000);
brv.log("windows " + brv.windows());
"done"
