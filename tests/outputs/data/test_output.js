// A three-second 640x360 H.264 MP4 test output of the program, which is
// the red Colour input (red_program.brvp); written as a.mp4 in the working
// folder.
var r = {};
brv.sleep(500);
r.start = brv.exec("__StartTestOutput", "",
                   JSON.stringify({view: "Output", size: "640x360", codec: "h264",
                                   url: "a.mp4", format: "mp4"}));
brv.sleep(3000);
r.stop = brv.exec("__StopTestOutput");
// The session finishes its file in the background.
brv.sleep(2000);
r.written = brv.fileExists("a.mp4");
JSON.stringify(r);
