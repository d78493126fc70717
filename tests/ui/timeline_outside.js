// The take of timeline_outside.py, made in the ZiredAvazoz window: the
// program and both Colour inputs ticked (shown with "Show unsupported
// inputs"), Start, a cut to input 2 about 2 s in and back to input 1 about
// 4 s in, Stop about 6 s in. Each cut is logged with the bounds it lies in
// on the take's clock, in seconds.
function waitFor(test, tenths) {
  for (var i = 0; i < tenths; ++i) {
    if (test()) return true;
    brv.sleep(100);
  }
  return test();
}
function sleepUntil(ms) {
  while (Date.now() < ms) brv.sleep(Math.max(1, ms - Date.now()));
}

brv.openDialog("ziredAvazoz");
waitFor(() => brv.windows().split("|").indexOf("ZiredAvazoz") >= 0, 100);
brv.click("ZiredAvazoz", "Show unsupported inputs");
waitFor(() => brv.widgetTexts("ZiredAvazoz").indexOf("2 Blue") >= 0, 100);
brv.log("ticked " + brv.click("ZiredAvazoz", "Output") + " " + brv.click("ZiredAvazoz", "1 Red") + " " +
        brv.click("ZiredAvazoz", "2 Blue"));
brv.log("selected " + JSON.stringify(JSON.parse(brv.settings()).ziredAvazoz.selected));

const startSent = Date.now();
brv.click("ZiredAvazoz", "Start");
const startDone = Date.now();
for (const [at, input] of [[2000, "2"], [4000, "1"]]) {
  sleepUntil(startDone + at);
  const sent = Date.now();
  const answer = brv.exec("Cut", input);
  const done = Date.now();
  brv.log("cut " + input + " " + JSON.stringify(answer) + " " + (sent - startDone) / 1000 + " " + (done - startSent) / 1000);
}
sleepUntil(startDone + 6000);
brv.log("stopped " + brv.click("ZiredAvazoz", "Stop"));
brv.log("finished");
"done"
