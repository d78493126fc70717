// Two Colour inputs: blue on the Output, red on the Preview; prints which
// path the views paint on, where the monitor views are and what their
// headers say. Run by monitors_outside.py, which reads the window snapshot.
brv.exec("AddInput", "", "Colour|#FF0000");
brv.exec("AddInput", "", "Colour|#0000FF");
brv.exec("PreviewInput", "2");
brv.exec("Cut");
brv.exec("PreviewInput", "1");
brv.sleep(1500);
brv.log("path " + brv.hook("monitorViews", ""));
brv.log("views " + brv.widgetRects("Brivane", "MonitorView"));
brv.log("texts " + JSON.stringify(brv.widgetTexts("Brivane").split("\n")));
"done"
