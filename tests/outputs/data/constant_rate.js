// Slows drawing to well below the frame rate, then records the program for
// 20 s from its first encoded picture while the LAN HLS stream runs (constant_rate_outside.py reads the
// files). The times around the calls and the drawn frames' times bound how
// long the recording ran.
var r = {};
brv.sleep(2000);
brv.renderGapsStart();
var asked = Date.now();
r.record = brv.exec("StartRecording");
r.stream = brv.exec("StartStreaming");
// A loaded machine can take seconds to open the encoders and hand them their
// first picture: the 20 s count from the moment both sessions have encoded
// one.
function encodingSessions() {
  var list = [];
  try { list = JSON.parse(brv.hook("outputStats")); } catch (e) {}
  var n = 0;
  for (var i = 0; i < list.length; ++i) if (list[i].frames > 0) ++n;
  return n;
}
r.encoderWait = Date.now();
while (encodingSessions() < 2 && Date.now() - r.encoderWait < 60000) brv.sleep(50);
r.encoderWait = (Date.now() - r.encoderWait) / 1000;
r.sessionsEncoding = encodingSessions();
var started = Date.now();
r.startedAt = brv.renderClock() / 1000;
// The harness stalls one frame per call: every 100 ms, so that each frame
// is slowed.
while (Date.now() - started < 20000) {
  brv.stallRender(100);
  brv.sleep(100);
}
var stopping = Date.now();
r.stopRecord = brv.exec("StopRecording");
r.stopStream = brv.exec("StopStreaming");
var stopped = Date.now();
r.shortest = (stopping - started) / 1000;
r.longest = (stopped - asked) / 1000;
r.renderGaps = brv.renderGaps();
// Every drawn frame: "<seconds since renderGapsStart>+<gap ms>".
r.frames = brv.renderGapsList(-1);
// The sessions finish their files in the background.
brv.sleep(4000);
brv.stallRender(0);
JSON.stringify(r);
