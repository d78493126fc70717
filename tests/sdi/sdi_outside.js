// The SDI data from inside the running application, for sdi_outside.py:
// the simulated feed and its refusals, the main window's tiles pictured
// while the feed runs and after it stopped. The checker creates the file
// %DIR%/done when its own checks are over.
function waitFor(test, tries) {
  if (tries === undefined) tries = 600;
  for (var i = 0; i < tries && !test(); ++i) brv.sleep(100);
  return test();
}
brv.log("feed " + brv.hook("sdiFeed", '{"key":"cam","tc":"10:00:00:00","fps":25,"ms":600000,"recording":true}'));
brv.log("bad json " + brv.hook("sdiFeed", "[]"));
brv.log("no key " + brv.hook("sdiFeed", '{"tc":"10:00:00:00"}'));
brv.log("bad timecode " + brv.hook("sdiFeed", '{"key":"other","tc":"25:61"}'));
brv.log("bad fps " + brv.hook("sdiFeed", '{"key":"other","fps":0}'));
// The tile of the fed input shows its badges once the feed's frames arrive.
waitFor(function () { return JSON.parse(brv.route("sdi", "/sdi/input/cam")).timecode != ""; });
brv.sleep(1500);
brv.log("fed " + brv.snapshotWindow("Brivane", "%DIR%/fed.png"));
waitFor(function () { return brv.fileExists("%DIR%/done"); }, 3000);
brv.log("stopped " + brv.hook("sdiFeed", '{"key":"cam","ms":0}'));
// Without frames the badges go after two seconds.
waitFor(function () { return JSON.parse(brv.route("sdi", "/sdi/input/cam")).timecode == ""; });
brv.sleep(1500);
brv.log("unfed " + brv.snapshotWindow("Brivane", "%DIR%/unfed.png"));
