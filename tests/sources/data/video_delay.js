// Two video delay inputs of 2 s record the program while the script keeps
// them drawn; the program is red for 3 s, then blue. Input 3 shows red at
// once after the cut and blue about 2 s later; its last 2 s are saved with the
// default encoding, then, 3 s later, Input 4's with MJPEG. The runner opens
// video_delay.brvp and checks the files with ffprobe.
var r = {};
// Reads `view` at `point` until it is `want` or `ms` have passed; the last
// reading. A loaded machine draws late: the checks wait for the state they
// assert instead of sleeping a fixed time.
function viewUntil(view, point, want, ms) {
  var end = Date.now() + ms;
  var got = brv.viewPixels(view, point);
  while (got !== want && Date.now() < end) {
    brv.sleep(50);
    got = brv.viewPixels(view, point);
  }
  return got;
}
brv.watchView("Input 3", true);
brv.watchView("Input 4", true);
// The delay shows the program once it has recorded it; then 3 s more fill
// more than its 2 s.
viewUntil("Input 3", "10,10", "255,0,0", 30000);
brv.sleep(3000);
brv.exec("Cut");
r.atOnce = brv.viewPixels("Input 3", "10,10");
var cutAt = Date.now();
r.later = viewUntil("Input 3", "10,10", "0,0,255", 20000);
r.blueAfterMs = Date.now() - cutAt;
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
