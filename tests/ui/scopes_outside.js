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
// a second apart, and the check takes the first that shows it.
function series(name) {
    for (var i = 0; i < 5; ++i) {
        brv.log(name + i + " " + brv.snapshotWindow("Brivane", outDir + "/" + name + i + ".png"));
        brv.sleep(1000);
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
