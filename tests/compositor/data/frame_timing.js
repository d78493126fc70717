// Frame timing of the running application: the frame log, the measured
// rate, render gaps around a 200 ms stall and a blocked GUI thread.
var r = {};
brv.renderGapsStart();
brv.sleep(3000);
var log = JSON.parse(brv.renderLog(1));
r.logCount = log.length;
r.keys = log.length ? Object.keys(log[0]).join(",") : "";
r.flags = log.map(function (e) { return e.flags; });
r.fps = brv.fps();
r.renderGaps3s = brv.renderGaps();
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
