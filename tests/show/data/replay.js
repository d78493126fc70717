// Waits for the runner's go-ahead files: after the mark, exports the last
// event twice (H.264 MP4 and the recorded JPEG packets in a MOV); after the
// runner's playback checks, ends. The folder comes from replay_folder.txt
// which the runner writes.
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
r.done = waitFile("go-quit", 180000);
JSON.stringify(r);
