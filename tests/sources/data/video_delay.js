// Two video delay inputs of 2 s record the program while the script keeps
// them drawn; the program is red for 3 s, then blue. Input 3 shows red at
// once after the cut and blue 2.5 s later; its last 2 s are saved with the
// default encoding, then Input 4's with MJPEG. The runner opens
// video_delay.brvp and checks the files with ffprobe.
var r = {};
brv.watchView("Input 3", true);
brv.watchView("Input 4", true);
brv.sleep(3000);
brv.exec("Cut");
r.atOnce = brv.viewPixels("Input 3", "10,10");
brv.sleep(2500);
r.later = brv.viewPixels("Input 3", "10,10");
// The longest gap between engine frames without saving, then while a clip
// is saved ("largest ms,frames").
brv.frameGapsStart();
brv.sleep(2000);
r.gapsIdle = brv.frameGaps();
brv.frameGapsStart();
r.save = brv.exec("SaveVideoDelay", "3");
r.again = brv.exec("SaveVideoDelay", "3");
brv.sleep(3000);
r.gapsSaving = brv.frameGaps();
r.saveMjpeg = brv.exec("SaveVideoDelay", "vd-mjpeg");
brv.sleep(3000);
var st = JSON.parse(brv.state());
r.lists = st.inputs.filter(function (i) { return i.type === "List"; }).map(function (i) {
  return i.title + ":" + (i.list ? i.list.items.length : 0);
}).join(",");
JSON.stringify(r);
