// Two video delay inputs of 2 s record the program while the script keeps
// them drawn; the program is red for 3 s, then blue. Input 3 shows red at
// once after the cut and blue 2.5 s later; its last 2 s are saved with the
// default encoding, then, 3 s later, Input 4's with MJPEG. The runner opens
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
var saveStart = Date.now();
r.save = brv.exec("SaveVideoDelay", "3");
r.again = brv.exec("SaveVideoDelay", "3");
brv.sleep(3000);
r.gapsSaving = brv.frameGaps();
r.saveMjpeg = brv.exec("SaveVideoDelay", "vd-mjpeg");
// A loaded machine takes longer than 3 s: wait (up to a minute) until the
// first clip is in the list and neither input is still reading its ring.
function lists(st) {
  return st.inputs.filter(function (i) { return i.type === "List"; }).map(function (i) {
    return i.title + ":" + (i.list ? i.list.items.length : 0);
  }).join(",");
}
function saving(st) {
  return st.inputs.some(function (i) {
    return i.type === "VideoDelay" && i.source.params && i.source.params.delaySaving === true;
  });
}
var st = JSON.parse(brv.state());
while ((lists(st) === "" || saving(st)) && Date.now() - saveStart < 60000) {
  brv.sleep(250);
  st = JSON.parse(brv.state());
}
r.savedAfterMs = Date.now() - saveStart;
// The MJPEG writer encodes the last frames it queued.
brv.sleep(2000);
r.lists = lists(JSON.parse(brv.state()));
JSON.stringify(r);
