// Waits for the runner's go-ahead files: after the mark, exports the last
// event twice (H.264 MP4 and the recorded JPEG packets in a MOV); then runs
// the runner's requests (the code in req_<n>, answered on the log as
// res_<n>) until go-quit. The folder comes from replay_folder.txt which the
// runner writes.
var r = {};
var T = brv.readFile("replay_folder.txt").trim();
function waitFile(name, ms) {
  var end = Date.now() + ms;
  while (!brv.fileExists(T + "/" + name) && Date.now() < end) brv.sleep(100);
  return brv.fileExists(T + "/" + name);
}
r.go = waitFile("go-export", 180000);
r.mp4 = brv.replayExportLast(1, T + "/e.mp4");
r.mov = brv.replayExportLast(0, T + "/e.mov");
var n = 1;
var end = Date.now() + 600000;
while (!brv.fileExists(T + "/go-quit") && Date.now() < end) {
  var req = T + "/req_" + n;
  if (brv.fileExists(req)) {
    var answer;
    try { answer = eval(brv.readFile(req)); } catch (e) { answer = "exception: " + e; }
    brv.log("res_" + n + " " + JSON.stringify(answer === undefined ? null : answer));
    n++;
  }
  brv.sleep(50);
}
r.done = brv.fileExists(T + "/go-quit");
JSON.stringify(r);
