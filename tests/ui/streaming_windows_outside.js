// The streaming and recording windows from outside, run by
// streaming_windows_outside.py: a stream set up in Streaming Settings and
// started there, its status read back, the Recording Setup dialog cancelled
// and accepted, and the External Output window toggled by its id.
function waitFor(test, tenths) {
  for (var i = 0; i < tenths; ++i) {
    if (test()) return true;
    brv.sleep(100);
  }
  return test();
}
brv.captureUrls();

// Stream 1 is set up in the window: the platform, the server and the key
// typed in, the Streaming Quality dialog opened and saved as it is.
brv.openDialog("streaming");
waitFor(() => brv.windows().split("|").indexOf("Streaming Settings") >= 0, 100);
brv.click("Streaming Settings", "Custom RTMP");
brv.log("typed " + brv.typeInto("Streaming Settings", "streamServer", "%URL%", "tab") + " " +
        brv.typeInto("Streaming Settings", "streamKey", "k3y-secret", "tab"));
brv.later(800, 'brv.log("quality dialog " + (brv.windows().split("|").indexOf("Streaming Quality") >= 0)); ' +
                'brv.click("Streaming Quality", "Save")');
brv.clickTip("Streaming Settings", "Streaming Quality (all settings)");
brv.log("row " + JSON.stringify(brv.widgetTexts("Streaming Settings").split("\n").filter(l => l.indexOf("Custom RTMP Server") >= 0)));
brv.click("Streaming Settings", "Start All");
const onAir = waitFor(() => brv.widgetTexts("Streaming Settings").indexOf("On air") >= 0, 100);
brv.log("on air " + onAir);

// The reader checks the stream, then lets the script go on.
waitFor(() => brv.fileExists("%DIR%/probed"), 600);
brv.openDialog("streamingStatus");
waitFor(() => brv.windows().split("|").indexOf("Streaming Status") >= 0, 100);
brv.sleep(1500);
brv.log("status texts " + JSON.stringify(brv.widgetTexts("Streaming Status")));
brv.click("Streaming Status", "View Log Files");
brv.click("Streaming Settings", "Stop All");
waitFor(() => brv.widgetTexts("Streaming Settings").indexOf("On air") < 0, 100);

// Recording Setup is modal: its answers are armed before it opens.
brv.later(800, 'brv.click("Recording Setup", "AVI"); brv.click("Recording Setup", "Cancel")');
brv.openDialog("recordingSetup");
brv.sleep(1000);
brv.log("after cancel " + JSON.stringify(JSON.parse(brv.settings()).recording.recorders[0].format));
brv.later(800, 'brv.click("Recording Setup", "FFMPEG"); brv.click("Recording Setup", "OK")');
brv.openDialog("recordingSetup");
brv.sleep(1000);
brv.log("after ok " + JSON.stringify(JSON.parse(brv.settings()).recording.recorders[0].format));

brv.hook("toggleWindow", "externalInfo");
brv.sleep(500);
brv.log("external open " + (brv.windows().split("|").indexOf("External Output") >= 0));
brv.hook("toggleWindow", "externalInfo");
brv.sleep(500);
brv.log("external closed " + (brv.windows().split("|").indexOf("External Output") < 0));
brv.log("finished");
"done"
