// The waveform monitor, the safe-area grid and the transport read-out of
// the running application, driven through the Preview header's menus.
// Run by scopes_outside.py, which puts `outDir` and `clipPath` before this
// script and reads the window pictures it saves.
brv.exec("AddInput", "", "Colour|#FFFFFF");
brv.exec("PreviewInput", "1");
brv.sleep(800);
brv.capturePopup("", 300, "Waveform Y + Preview");
brv.log("bars " + brv.clickTip("", "Waveform Monitor"));
brv.sleep(1500);
brv.log("views " + brv.widgetRects("Brivane", "MonitorView"));
// A loaded machine can take a while to draw the new scope: a few pictures
// a second apart, and the check takes the first that shows it. The check
// reads each picture as it is saved and writes "enough-<name>" once one
// shows the scope, which ends the series there.
function series(name) {
    var enough = outDir + "/enough-" + name;
    for (var i = 0; i < 5 && !brv.fileExists(enough); ++i) {
        brv.log(name + i + " " + brv.snapshotWindow("Brivane", outDir + "/" + name + i + ".png"));
        for (var t = 0; t < 10 && !brv.fileExists(enough); ++t) brv.sleep(100);
    }
}
series("white");
brv.exec("AddInput", "", "Colour|#000000");
brv.exec("PreviewInput", "2");
brv.sleep(1500);
series("black");
brv.capturePopup("", 300, "None");
brv.clickTip("", "Waveform Monitor");
brv.capturePopup("", 300, "GRID 3");
brv.log("safe " + brv.clickTip("", "Safe Area"));
brv.sleep(800);
brv.log("grid " + brv.snapshotWindow("Brivane", outDir + "/grid.png"));
brv.exec("AddInput", "", "Video|" + clipPath);
brv.exec("PreviewInput", "3");
brv.sleep(2500);
brv.log("texts " + JSON.stringify(brv.widgetTexts("Brivane").split("\n")));
"done"
