// A controller on the TCP API switches while the script watches the state.
var before = JSON.parse(brv.state()).active;
brv.log("ready");
var changed = false;
for (var i = 0; i < 200 && !changed; ++i) {
  brv.sleep(50);
  changed = JSON.parse(brv.state()).active !== before;
}
brv.log("active changed " + changed);
"done"
