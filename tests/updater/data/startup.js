// Start-up: the production, the main window and the running marker are
// there when the script runs.
brv.log("hi");
brv.log("marker " + brv.readFile("%DIR%/running"));
brv.log("windows " + brv.windows());
brv.log("texts " + brv.widgetTexts("").split("\n")[0]);
JSON.parse(brv.state()).inputs.length
