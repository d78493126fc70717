// Inside each application of call_instances_outside.py: every 300 ms logs
// the program's centre and the call chat as "callSeen <JSON>", until
// __HOLD__ exists.
for (var i = 0; i < 3000 && !brv.fileExists("__HOLD__"); ++i) {
  brv.log("callSeen " + JSON.stringify({pixels: brv.outputPixels("0.5,0.5"), chat: brv.hook("callChat", "")}));
  brv.sleep(300);
}
brv.log("callSeenDone");
