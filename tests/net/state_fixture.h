// A small production that exercises the edge cases of the control API's
// documents: escaping, numbers, type names, layers, titles, lists, mixes,
// calls, replay, overlays, outputs, buses and dynamic values.
#pragma once

#include "state/app_settings.h"
#include "state/production_state.h"

namespace brv::test {

// The layers are emptied so that an input has just those its caller adds, whatever InputState
// starts with.
inline InputState fixtureInput(std::string key, int number, std::string type, std::string title) {
  InputState in;
  in.key = std::move(key);
  in.number = number;
  in.type = std::move(type);
  in.title = std::move(title);
  in.layers.clear();
  return in;
}

// Epoch time the fixture documents are built at.
inline constexpr std::int64_t kFixtureNowMs = 1700000000000;

// Inputs are referred to by key, "k1" to "k9", which match the numbers 1 to 9. The key "gone"
// belongs to no input: a layer, an overlay and a dynamic input use it to show what a document does
// with a dangling reference. Each input is copied into the list by push_back, so its fields must
// be set before that line.
inline ProductionState fixtureProduction() {
  ProductionState p;
  p.presetPath = "/shows/A&B <main>.brv";

  // Besides the characters XML escapes, the title holds two control characters, \x0c and \x1b,
  // that XML 1.0 does not allow at all, and a tab, which it does.
  InputState video =
      fixtureInput("k1", 1, "Video", std::string("News & \"Weather\" 'today'\x0c\x1b\t!"));
  video.state = "Running";
  // The fractions show how a document turns times into whole numbers: 1234.5 lies exactly halfway,
  // while 60000.4 and the list's 1234.4 lie below the half.
  video.position = 1234.5;
  video.duration = 60000.4;
  video.loop = true;
  video.hasAudio = true;
  video.audio.volume = 50;
  video.audio.balance = -0.25;
  video.audio.solo = true;
  video.audio.soloPfl = true;
  video.audio.buses.M = true;
  video.audio.buses.A = true;
  video.audio.buses.C = true;
  video.audio.meterLeft = -20;  // dB: 0.1 in the document
  video.audio.meterRight = -180;  // silence: 0
  video.audio.gainDb = 3.5;
  video.audio.channelMode = "SeparateMono";
  video.audio.volumeChannel1 = 50;
  video.audio.volumeChannel2 = 120;
  video.positionMain.zoom = 2;
  video.positionMain.zoomY = 0.5;
  video.positionMain.panX = 0.5;
  // Layer 0 keeps its defaults, layer 1 names a real input and layer 2 a missing one that still
  // has a position.
  video.layers.resize(3);
  video.layers[1].input = "k2";
  video.layers[2].input = "gone";
  video.layers[2].position.panY = -0.125;
  p.inputs.push_back(video);

  InputState title = fixtureInput("k2", 2, "Title", "Lower third");
  title.positionMain.cropX2 = 0.9;  // a crop alone still writes the position
  // The title state must exist before its fields are assigned through gt-> below.
  title.gt.emplace();
  TitleField headline;
  headline.name = "Headline";
  headline.type = "Text";
  headline.value = "Hello <World>";
  TitleField named;
  // This name already ends in its type, unlike "Headline", so a document that adds such an ending
  // has both cases to handle.
  named.name = "Name.Text";
  named.type = "Text";
  named.value = "Ann";
  TitleField logo;
  logo.name = "Logo";
  logo.type = "Image";
  logo.value = "/img/a.png";
  TitleField colour;
  colour.name = "Background";
  colour.type = "Colour";
  colour.value = "#FF0000";
  title.gt->fields = {headline, named, logo, colour};
  p.inputs.push_back(title);

  InputState list = fixtureInput("k3", 3, "List", "Clips");
  list.selectedIndex = 0;
  list.duration = 1234.4;
  list.list.emplace();
  ListItem a;
  a.path = "/media/a&b.mp4";
  ListItem b;
  b.path = "/media/b.mp4";
  b.enabled = false;
  list.list->items = {a, b};
  p.inputs.push_back(list);

  InputState mix = fixtureInput("k4", 4, "Mix", "Mix 2");
  mix.mix.emplace();
  // The reverse of the main mix below, which has k3 in preview and k1 active, so mistaking one mix
  // for the other shows.
  mix.mix->preview = "k1";
  mix.mix->active = "k3";
  p.inputs.push_back(mix);

  // Has no mix state of its own, only the key of the mix it copies.
  InputState virtualMix = fixtureInput("k5", 5, "Mix", "Mix copy");
  virtualMix.virtualOf = "k4";
  p.inputs.push_back(virtualMix);

  // A Mix with neither a mix state nor a virtualOf key.
  p.inputs.push_back(fixtureInput("k6", 6, "Mix", "Mix 3"));

  InputState call = fixtureInput("k7", 7, "VideoCall", "Guest");
  call.source.call.emplace();
  call.source.call->audioSource = "Bus A";
  call.source.call->videoSource = "Output 1";
  p.inputs.push_back(call);

  InputState replay = fixtureInput("k8", 8, "Replay", "Replay");
  replay.source.replay.emplace();
  replay.source.replay->live = true;
  replay.source.replay->recording = true;
  replay.source.replay->channel = "A";
  replay.source.replay->selectedList = 1;
  replay.source.replay->cameraA = 3;
  replay.source.replay->cameraB = 4;
  replay.source.replay->speed = 0.5;
  p.inputs.push_back(replay);

  // A type no other input here has, with only the common fields filled in.
  p.inputs.push_back(fixtureInput("k9", 9, "SomethingNew", "Future"));

  // The four overlays pair a real input with "on", a missing one with "on", and real ones with
  // "off" and "out"; the last two keep their input although they are not on.
  p.overlays[0].input = "k2";
  p.overlays[0].phase = "on";
  p.overlays[1].input = "gone";
  p.overlays[1].phase = "on";
  p.overlays[2].input = "k1";
  p.overlays[2].phase = "off";
  p.overlays[3].input = "k3";
  p.overlays[3].phase = "out";

  p.preview = "k3";
  p.active = "k1";
  p.fadeToBlack = true;
  // Covers a fraction, a zero, a name with markup and 1e20, which is more than a 64-bit integer
  // holds (about 1.8e19 at most), so it cannot simply be cast to one.
  p.transitions = {{"Fade", 500}, {"Wipe", 1500.5}, {"Cube<3>", 0}, {"Zoom", 1e20}};

  p.outputStatus.recording = true;
  // The start is 61.5 seconds before kFixtureNowMs; the duration is the same on each run only if
  // the document is built at that time and not by the real clock.
  p.outputStatus.recordingStart = static_cast<double>(kFixtureNowMs) - 61500.0;
  p.outputStatus.streaming = {false, false, true, false, false};
  p.outputStatus.fullscreen = true;

  p.audio.master.volume = 50;
  p.audio.master.muted = true;
  p.audio.master.meterF1 = 0.25;
  // Above 1 here, and below 0 on the second bus, to show what happens to levels outside 0 to 1.
  p.audio.master.meterF2 = 1.5;
  p.audio.headphonesVolume = 100;
  p.audio.buses[0].name = "Stage & Hall";
  p.audio.buses[0].solo = true;
  p.audio.buses[1].volume = 0;
  p.audio.buses[1].sendToMaster = true;
  p.audio.buses[1].meterF1 = -1;
  p.audio.buses[2].name = "Hidden";

  p.dynamic.input = {std::string("k1"), std::nullopt, std::string("gone")};
  p.dynamic.value = {"v&1", ""};
  return p;
}

// The buses' devices are kept in the settings, while their names, volumes and meters are in the
// production, so a document that lists buses draws on both fixtures.
inline AppSettings fixtureSettings() {
  AppSettings s;
  s.audioOutputs.buses.A.device = "default";
  s.audioOutputs.buses.B.device = "Device B";
  s.audioOutputs.buses.C.device = "None";
  s.audioOutputs.buses.D.device = "";
  return s;
}

}  // namespace brv::test
