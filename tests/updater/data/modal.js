// A preset that is garbage: its error box is reported and answered, and
// the application keeps running. Then deferred actions in order, and quit
// (without the exit confirmation, which has a test of its own).
brv.updateSettings('{"options":{"confirmExit":false}}');
brv.answerModal("OK", 300);
brv.log("accepted " + brv.openFiles("%DIR%/bad.brvp"));
brv.sleep(800);
brv.log("still running " + brv.windows());
brv.later(50, "brv.log('later ran'); 2");
brv.keyLater("", "Return", "ctrl", 100);
brv.clickLater("", "No such button", 150);
brv.keyLater("No such window", "F5", "", 200);
brv.sleep(400);
brv.later(10, "brv.log('dropped')");
brv.requestQuit("");
"done"
