// Inside the running application for videocall_outside.py: waits until the
// guest's picture shows on the program output and its sound moves the call
// input's meters, then logs both as "callMedia <JSON>" (or what it last saw
// as "callMediaTimeout <JSON>"), then the call session's statistics once it
// has decoded enough ("callStatistics <line>"). Then waits for the guest's
// chat line ("callChatSeen <JSON>"), answers with a host line holding
// markup, and stays until __HOLD__ exists.
function near(text, want) {
  const c = text.split(",").map(Number);
  return c.length === 3 && c.every((v, i) => Math.abs(v - want[i]) <= 12);
}
var seen = {};
var done = false;
for (var i = 0; i < 1500 && !done && !brv.fileExists("__HOLD__"); ++i) {
  seen = {pixels: brv.outputPixels("0.5,0.5"), meters: brv.channelMeters("in-call", 2)};
  const loud = seen.meters.split(",").map(Number).some(v => v > 0.05);
  done = near(seen.pixels, [51, 102, 204]) && loud;
  if (i % 50 === 0) brv.log("callMediaSeen " + JSON.stringify(seen));
  if (!done) brv.sleep(100);
}
brv.log((done ? "callMedia " : "callMediaTimeout ") + JSON.stringify(seen));
// The session's statistics once it has decoded a second of both, instead of
// waiting for the log's next 30-second line.
function decodedEnough(line) {
  const m = /— (\w+) (\d+)x(\d+), (\d+) pictures .*? (\d+) sound packets/.exec(line);
  return m && Number(m[4]) > 30 && Number(m[5]) > 50;
}
var statistics = "";
for (var s = 0; s < 1500 && !brv.fileExists("__HOLD__"); ++s) {
  statistics = brv.hook("callStatistics", "").split("\n").find(l => l.indexOf("Brivane Call: Probe — ") >= 0) || "";
  if (decodedEnough(statistics)) break;
  brv.sleep(100);
}
brv.log("callStatistics " + statistics);
var line = null;
for (var j = 0; j < 1500 && !line && !brv.fileExists("__HOLD__"); ++j) {
  line = JSON.parse(brv.hook("callChat", "")).find(l => !l.system && l.text === "Hello from the page") || null;
  if (!line) brv.sleep(100);
}
brv.log("callChatSeen " + JSON.stringify(line));
brv.hook("callChat", "send:<b>bold</b> from the host");
while (!brv.fileExists("__HOLD__")) brv.sleep(200);
