// Cut, a timed fade and direct choices of preview and program.
function show(label) {
  var s = JSON.parse(brv.state());
  var title = function (key) {
    for (var i = 0; i < s.inputs.length; ++i) if (s.inputs[i].key === key) return s.inputs[i].number;
    return "-";
  };
  brv.log(label + " active " + title(s.active) + " preview " + title(s.preview));
}
brv.updateState('{"inputs":[{"key":"a","number":1,"title":"A","type":"Colour"},' +
                '{"key":"b","number":2,"title":"B","type":"Colour"},' +
                '{"key":"c","number":3,"title":"C","type":"Colour"}],"active":"a","preview":"b"}');
show("start");
brv.exec("Cut");
show("cut");
brv.log("fade [" + brv.execJson("Fade", '{"Duration":200}') + "]");
brv.sleep(700);
show("faded");
brv.exec("PreviewInput", "3");
show("preview 3");
brv.exec("ActiveInput", "C");
show("active C");
brv.log("missing " + brv.exec("PreviewInput", "9"));
"done"
