// Run by playback_outside.py with DIR set: the CPU figures of the frame
// loop against /proc/stat read over the same second, and the alert
// read-out; then waits until the runner has done its checks over TCP.
function procStat() {
  var v = brv.readFile("/proc/stat").split("\n")[0].trim().split(/\s+/).slice(1).map(Number);
  while (v.length < 8) v.push(0);
  var busy = v[0] + v[1] + v[2] + v[5] + v[6] + v[7];
  return {busy: busy, total: busy + v[3] + v[4]};
}
// Waits for the frame loop's next CPU sample (about once a second).
function nextSample(previous) {
  for (var i = 0; i < 600; ++i) {
    var now = brv.cpuStats();
    if (now !== previous) return now;
    brv.sleep(5);
  }
  return previous;
}
brv.log("ready");
var result = {samples: []};
for (var round = 0; round < 3; ++round) {
  var first = nextSample(brv.cpuStats());
  var a = procStat();
  var second = nextSample(first);
  var b = procStat();
  result.samples.push({cpuSystem: JSON.parse(second).system,
                       procStat: 100 * (b.busy - a.busy) / Math.max(b.total - a.total, 1)});
}
result.alert = brv.alert();
brv.log("cpu done");
for (var i = 0; i < 1800 && !brv.fileExists(DIR + "/done"); ++i) brv.sleep(100);
JSON.stringify(result)
