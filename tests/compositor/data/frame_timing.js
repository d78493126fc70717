// Frame timing of the running application: render gaps around a 200 ms
// stall, the measured rate, a blocked GUI thread and the frame log.
var r = {};
brv.renderGapsStart();
brv.sleep(3000);
r.fps = brv.fps();
brv.stallRender(200);
brv.sleep(500);
r.renderGaps = brv.renderGapsList(100);
brv.frameGapsStart();
r.frameGapsAtStart = brv.frameGaps();
brv.blockGui(500);
brv.sleep(200);
r.frameGaps = brv.frameGaps();
var log = JSON.parse(brv.renderLog(1));
r.logCount = log.length;
r.keys = log.length ? Object.keys(log[0]).join(",") : "";
r.flags = log.map(function (e) { return e.flags; });
JSON.stringify(r);
