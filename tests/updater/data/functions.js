// Named functions, settings and state through the scripting object.
brv.log("nope " + brv.exec("Nope"));
brv.log("badjson " + brv.execJson("Cut", "{"));
brv.log("empty " + brv.execJson("Cut", ""));
brv.log("cut [" + brv.exec("Cut") + "]");
brv.log("cutjson [" + brv.execJson("Cut", "{}") + "]");
brv.updateSettings('{"web":{"tcpPort":9123}}');
brv.log("port " + JSON.parse(brv.settings()).web.tcpPort);
brv.updateState('{"presetName":"Round trip"}');
brv.log("preset " + JSON.parse(brv.state()).presetName);
var key = JSON.parse(brv.state()).inputs[1].key;
brv.patchInput(key, '{"title":"Renamed"}');
var inputs = JSON.parse(brv.state()).inputs;
brv.log("titles " + inputs[0].title + "," + inputs[1].title);
try { brv.updateState("{"); } catch (e) { brv.log("caught " + (e.message.indexOf("bad JSON") === 0)); }
brv.log("hook " + brv.hook("missing"));
brv.log("functions " + (JSON.parse(brv.functions()).length > 100));
brv.log("outputs " + (brv.outputsState().charAt(0) === "{"));
brv.log("cameras " + brv.cameras() + " pixels " + brv.outputPixels("5,5;") + " meters " + brv.channelMeters("master", 2));
"ok"
