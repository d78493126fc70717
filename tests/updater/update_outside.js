// Finds the update on the loopback feed, opens the update window and starts
// the update. In "refuse" runs it waits for the window's verdict and quits.
brv.checkUpdate();
var version = "";
for (var i = 0; i < 300 && version === ""; i++) {
  brv.sleep(100);
  version = brv.updateAvailable();
}
brv.log("available " + version);
brv.openUpdate();
brv.sleep(500);
brv.log("clicked " + brv.clickButton("Brivane Update", "Update and Restart"));
if ("%MODE%" === "refuse") {
  var texts = "";
  for (var j = 0; j < 300; j++) {
    brv.sleep(100);
    texts = brv.widgetTexts("Brivane Update");
    if (texts.indexOf("damaged") >= 0 || texts.indexOf("not signed") >= 0) break;
  }
  var lines = texts.split("\n");
  for (var k = 0; k < lines.length; k++)
    if (lines[k].indexOf("damaged") >= 0 || lines[k].indexOf("not signed") >= 0)
      brv.log("refused: " + lines[k]);
  brv.requestQuit("quit");
}
"done"
