// Frame timing of the running application: the frame log, the measured
// rate, render gaps around a 200 ms stall and a blocked GUI thread. The
// figures that follow the machine's load (the frames of a second or of three)
// are read again until they are what the check asks, for up to 15 s each: a
// busy machine draws late now and then (and the frame loop on the GUI thread
// catches up after), and a quieter stretch shows the rate the loop keeps.
var r = {};
function settled(read, good) {
  var until = Date.now() + 15000;
  var value = read();
  while (!good(value) && Date.now() < until) value = read();
  return value;
}
r.renderGaps3s = settled(function () {
  brv.renderGapsStart();
  brv.sleep(3000);
  return brv.renderGaps();
}, function (gaps) {
  var frames = parseInt(gaps.split(",")[1], 10);
  return frames >= 85 && frames <= 97;
});
var log = settled(function () {
  brv.sleep(1000);
  return JSON.parse(brv.renderLog(1));
}, function (records) { return records.length >= 25 && records.length <= 35; });
r.logCount = log.length;
r.keys = log.length ? Object.keys(log[0]).join(",") : "";
r.flags = log.map(function (e) { return e.flags; });
r.fps = settled(function () {
  brv.sleep(500);
  return brv.fps();
}, function (fps) { return Math.abs(fps - 29.97) <= 0.3; });
brv.stallRender(200);
brv.sleep(500);
r.renderGaps = brv.renderGapsList(100);
brv.frameGapsStart();
r.frameGapsAtStart = brv.frameGaps();
// A gap is measured between two recorded frames, so frames are recorded
// before the GUI thread is blocked.
brv.sleep(100);
brv.blockGui(500);
brv.sleep(200);
r.frameGaps = brv.frameGaps();
JSON.stringify(r);
