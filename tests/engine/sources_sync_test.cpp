// Keeping one live source per input: reconciliation with the input list,
// rebuilds on a changed signature, virtual inputs, failures of the factory,
// and the callbacks that sources call from their own threads.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "frame_fixture.h"

namespace brv {
namespace {

using test::addInput;
using test::FakeSource;
using test::processPending;

// Runs an engine on two inputs, a and b, with a fake factory, compositor and audio that record
// what is asked of them. Edits go through the store, and processPending lets the engine act on
// them; the tests then read build counts, the fakes' calls and the inputs' revisions. Reports
// travel the other way: a source calls onInfo or onIndex, and processPending carries the result
// into the input. A check placed before processPending therefore still sees the old state.
class SourceSync : public test::EngineFrameTest {
 protected:
  void SetUp() override {
    addInput("a", "A");
    addInput("b", "B");
    start();
  }
  // Changes the production as an operator would and lets the engine follow.
  void change(const std::function<void(ProductionState&)>& fn) {
    store().update(fn, true);
    processPending();
  }
};

TEST_F(SourceSync, BuildsAndDisposesSourcesToMatchTheInputs) {
  EXPECT_EQ(factory.builds, 2);
  EXPECT_EQ(FakeSource::alive(), 2);
  ASSERT_NE(fake("a"), nullptr);
  EXPECT_EQ(fake("a")->starts, 1);

  change([](ProductionState& p) {
    InputState c;
    c.key = "c";
    c.type = "Colour";
    p.inputs.push_back(c);
  });
  EXPECT_EQ(factory.builds, 3);
  EXPECT_EQ(FakeSource::alive(), 3);

  // Taken before the removal, to be compared with a later look-up under the same key: a different
  // result shows that the old meters were not kept.
  const auto metersOfA = audio->meters("a");
  change([](ProductionState& p) { p.inputs.erase(p.inputs.begin()); });
  EXPECT_EQ(engine->sources().source("a"), nullptr);
  EXPECT_EQ(FakeSource::alive(), 2);
  // A removed input's pictures and meters are released too.
  EXPECT_EQ(compositor->disposed, std::vector<std::string>{"a"});
  EXPECT_NE(audio->meters("a"), metersOfA);

  // Nothing changed: nothing is rebuilt, every source is told the state,
  // and no input is given a new revision by being read.
  const int applies = fake("b")->applies;
  // Bound as const, so the test's own reads below use const access and cannot themselves be taken
  // for writes.
  const ProductionInputs& inputs = store().production.inputs;
  std::vector<std::uint64_t> revisions;
  for (std::size_t i = 0; i < inputs.size(); ++i) revisions.push_back(inputs.revision(i));
  engine->sync();
  engine->sync();
  EXPECT_EQ(factory.builds, 3);
  // One apply for each of the two syncs: a sync that rebuilds nothing still passes the state on.
  EXPECT_EQ(fake("b")->applies, applies + 2);
  for (std::size_t i = 0; i < inputs.size(); ++i) EXPECT_EQ(inputs.revision(i), revisions[i]) << i;

  // A source's report reaches its own input for writing and no other: the
  // input before it in the list keeps its revision.
  ASSERT_EQ(inputs.size(), 2u);
  ASSERT_EQ(inputs[1].key, "c");
  SourceInfo info;
  info.width = 640;
  ASSERT_NE(fake("c"), nullptr);
  fake("c")->onInfo(info);
  processPending();
  EXPECT_EQ(inputs.revision(0), revisions[0]);
  EXPECT_NE(inputs.revision(1), revisions[1]);
  // Read again because the media report has already moved this revision. Compared with the figure
  // from before it, the index check below would pass even if onIndex wrote nothing.
  const std::uint64_t afterInfo = inputs.revision(1);
  fake("c")->onIndex(3);
  processPending();
  EXPECT_EQ(inputs.revision(0), revisions[0]);
  EXPECT_NE(inputs.revision(1), afterInfo);
  EXPECT_EQ(inputs[1].selectedIndex, 3);
}

TEST_F(SourceSync, ReloadsOnlyWhenTheSignatureChanges) {
  struct Case {
    const char* what;
    std::function<void(InputState&)> edit;
    bool rebuilds;
  };
  // The cases run in order on the same input and their edits stay, so each is judged against what
  // the ones before it left. The SRT port case, for example, finds the settings that the case
  // before it made and changes only the port.
  const Case cases[] = {
      {"title", [](InputState& in) { in.title = "Renamed"; }, false},
      {"volume", [](InputState& in) { in.audio.volume = 40; }, false},
      {"colour correction", [](InputState& in) { in.colourCorrection.hue = 10; }, false},
      {"colour", [](InputState& in) { in.source.colour = "#FF0000"; }, false},
      {"frame queue", [](InputState& in) { in.source.frameQueue = true; }, false},
      {"free parameters",
       [](InputState& in) {
         in.source.params = json{{"x", 1}};
       },
       false},
      {"path", [](InputState& in) { in.source.path = "/media/clip.mp4"; }, true},
      {"url", [](InputState& in) { in.source.url = "rtmp://host/live"; }, true},
      {"device", [](InputState& in) { in.source.deviceId = "video0"; }, true},
      {"low latency", [](InputState& in) { in.source.lowLatency = true; }, true},
      {"SRT settings", [](InputState& in) { in.source.srt = SrtInputSettings(); }, true},
      {"SRT port",
       [](InputState& in) {
         if (!in.source.srt) in.source.srt = SrtInputSettings();
         in.source.srt->port = 6000;
       },
       true},
      {"list item enabled",
       [](InputState& in) {
         // The item is made enabled and then flipped, so the input ends with a list of one
         // disabled item. On this input that means a rebuild; on an input of type List, disabling
         // an item is taken in place, as the next test shows.
         if (!in.list) in.list = ListState{{ListItem{"/a.mp4", true, {}}}};
         in.list->items[0].enabled = !in.list->items[0].enabled;
       },
       true},
      {"title template",
       [](InputState& in) {
         in.gt = TitleState();
         in.gt->templateId = "lower-third";
       },
       true},
      {"channel offset", [](InputState& in) { in.source.audioChannelOffset = 2; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Counted per key, so a build for another input cannot hide or imitate one for this input.
    const int before = factory.buildsOf["a"];
    FakeSource* was = fake("a");
    change([&](ProductionState& p) { c.edit(p.inputs[0]); });
    EXPECT_EQ(factory.buildsOf["a"], before + (c.rebuilds ? 1 : 0));
    // Pointers are compared only where the source must stay. After a rebuild the new object could
    // lie at the old address, so there the build count alone decides.
    if (!c.rebuilds) {
      EXPECT_EQ(fake("a"), was);
    }
  }
  // A rebuild keeps the input's pictures and meters.
  EXPECT_TRUE(compositor->disposed.empty());
}

TEST_F(SourceSync, WhatATypesSourceTakesInPlaceKeepsTheSource) {
  // Browser inputs are built by the same fake factory, which makes their builds count in buildsOf
  // and lets fake() find them.
  engine->sourceTypes().add(
      {"Browser", std::nullopt, [this](const InputState& in) { return factory.make(in); }});
  change([](ProductionState& p) {
    InputState list;
    list.key = "l";
    list.type = "List";
    list.list = ListState{{ListItem{"/a.mp4", true, {}}}};
    InputState page;
    page.key = "w";
    page.type = "Browser";
    page.source.browser = BrowserInputSettings();
    p.inputs.push_back(list);
    p.inputs.push_back(page);
  });
  struct Case {
    const char* what;
    const char* key;
    std::function<void(InputState&)> edit;
    bool rebuilds;
  };
  // Order matters here: the list grows from a to a, b and then c, a, b, its first item is
  // disabled, and it is later emptied. The last list case rebuilds only because the one before it
  // left nothing to play; the same append on a filled list keeps the source.
  const Case cases[] = {
      {"list item appended", "l",
       [](InputState& in) {
         in.list->items.push_back(ListItem{"/b.mp4", true, {}});
       },
       false},
      {"list item inserted in front", "l",
       [](InputState& in) {
         in.list->items.insert(in.list->items.begin(), ListItem{"/c.mp4", true, {}});
       },
       false},
      {"list item disabled", "l", [](InputState& in) { in.list->items[0].enabled = false; }, false},
      {"list path", "l", [](InputState& in) { in.source.path = "/folder"; }, true},
      // A list left with nothing to play starts afresh, as does its first item.
      {"every list item removed", "l", [](InputState& in) { in.list->items.clear(); }, true},
      {"an item in the empty list", "l",
       [](InputState& in) {
         in.list->items.push_back(ListItem{"/d.mp4", true, {}});
       },
       true},
      {"page size", "w", [](InputState& in) { in.source.browser->width = 1280; }, false},
      {"page style", "w", [](InputState& in) { in.source.browser->css = "body{}"; }, false},
      {"page address", "w", [](InputState& in) { in.source.url = "https://example.com"; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int before = factory.buildsOf[c.key];
    FakeSource* was = fake(c.key);
    ASSERT_NE(was, nullptr);
    // Read before the edit, because a rebuild may destroy the object `was` points to. For the same
    // reason `was` is followed again only in the branch where the source stayed.
    const int applies = was->applies;
    change([&](ProductionState& p) {
      for (InputState& in : p.inputs)
        if (in.key == c.key) c.edit(in);
    });
    EXPECT_EQ(factory.buildsOf[c.key], before + (c.rebuilds ? 1 : 0));
    if (!c.rebuilds) {
      EXPECT_EQ(fake(c.key), was);
      EXPECT_GT(was->applies, applies) << "the source was not told";
    }
  }
}

TEST_F(SourceSync, SignatureNamesEveryListedSettingApart) {
  InputState files, list;
  // Both optionals are present but empty, so nothing except the name of the setting can tell the
  // two signatures apart. If they were equal, swapping one for the other would not rebuild the
  // source.
  files.source.files = std::vector<std::string>{};
  list.list = ListState{};
  // Two optional parts of the same shape still give different texts.
  EXPECT_NE(engine->sources().signature(files), engine->sources().signature(list));
  InputState plain;
  // A copy must give the same text: the signature may depend on values alone, or every sync could
  // look like a change.
  EXPECT_EQ(engine->sources().signature(plain), engine->sources().signature(InputState(plain)));
}

TEST_F(SourceSync, VirtualInputsShareTheirOriginsSource) {
  change([](ProductionState& p) {
    InputState v;
    v.key = "va";
    v.type = "Colour";
    v.virtualOf = "a";
    p.inputs.push_back(v);
  });
  // The factory was never asked for this key. count() looks without adding an entry.
  EXPECT_EQ(factory.buildsOf.count("va"), 0u);
  EXPECT_EQ(engine->sources().source("va"), engine->sources().source("a"));

  // Re-pointed to another origin: a new signature, still nothing built.
  const int builds = factory.builds;
  // Index 2 is the virtual input, which was added after a and b.
  change([](ProductionState& p) { p.inputs[2].virtualOf = "b"; });
  EXPECT_EQ(factory.builds, builds);
  EXPECT_EQ(engine->sources().source("va"), engine->sources().source("b"));
}

TEST_F(SourceSync, AFailingFactoryIsNotRetriedUntilTheInputChanges) {
  test::WarningCapture warnings;
  // Set before the input is added, since the build is tried as soon as the engine follows the
  // change.
  factory.throwFor = "c";
  change([](ProductionState& p) {
    InputState c;
    c.key = "c";
    c.type = "Camera";
    p.inputs.push_back(c);
  });
  EXPECT_EQ(engine->sources().source("c"), nullptr);
  // One failure gives one warning, which carries the text of the factory's exception.
  ASSERT_EQ(warnings.warnings().size(), 1);
  EXPECT_TRUE(warnings.warnings()[0].contains("source"));
  EXPECT_TRUE(warnings.warnings()[0].contains("device busy"));

  factory.throwFor.clear();
  // The factory would succeed now, but a title is no part of the signature, so this edit gives no
  // reason to try again. The count of 1 below is the failed attempt itself.
  change([](ProductionState& p) { p.inputs[2].title = "Camera"; });
  EXPECT_EQ(engine->sources().source("c"), nullptr);
  EXPECT_EQ(factory.buildsOf["c"], 1);

  // An explicit reload builds without waiting for the signature to change.
  engine->sources().reload("c");
  EXPECT_NE(engine->sources().source("c"), nullptr);
}

TEST_F(SourceSync, ATypeWithoutFactoryWaitsForReload) {
  change([](ProductionState& p) {
    InputState g;
    g.key = "g";
    g.type = "Gadget";
    p.inputs.push_back(g);
  });
  // A type nobody registered leaves the input without a source. Registering it afterwards does not
  // build one either, nor does the title edit below, so whoever adds a type late must call reload
  // for the inputs already there.
  EXPECT_EQ(engine->sources().source("g"), nullptr);
  engine->sourceTypes().add(
      {"Gadget", std::nullopt, [this](const InputState& in) { return factory.make(in); }});
  change([](ProductionState& p) { p.inputs[2].title = "Gadget"; });
  EXPECT_EQ(engine->sources().source("g"), nullptr);
  engine->sources().reload("g");
  EXPECT_NE(engine->sources().source("g"), nullptr);
}

TEST_F(SourceSync, NewSourcesStartInTheInputsState) {
  // Must be set before the inputs are added, because the sources are built and put into their
  // starting state during that change.
  factory.live = {"cam"};
  change([](ProductionState& p) {
    InputState clip;
    clip.key = "clip";
    clip.type = "Video";
    clip.state = "Running";
    clip.loop = true;
    clip.rate = 0.5;
    InputState cam;
    cam.key = "cam";
    cam.type = "Camera";
    cam.state = "Paused";
    p.inputs.push_back(clip);
    p.inputs.push_back(cam);
  });
  // One play comes from the state "Running" alone; loop and rate are handed over as well, without
  // any later edit of the input.
  EXPECT_EQ(fake("clip")->plays, 1);
  EXPECT_TRUE(fake("clip")->loop);
  EXPECT_EQ(fake("clip")->rate, 0.5);
  EXPECT_FALSE(fake("clip")->hold);
  // A paused live input with video starts frozen.
  EXPECT_EQ(fake("cam")->plays, 0);
  EXPECT_TRUE(fake("cam")->hold);
}

TEST_F(SourceSync, AnOpenedProductionsClipsGoOnFromTheirPositions) {
  // The first source of a clip goes on from the position the production
  // holds for it; a clip that had ended, a live input and a source rebuilt
  // for another file start afresh.
  factory.live = {"cam"};
  change([](ProductionState& p) {
    for (const char* key : {"playing", "paused", "ended", "cam"}) {
      InputState in;
      in.key = key;
      in.type = std::string(key) == "cam" ? "Camera" : "Video";
      in.position = 3000;
      p.inputs.push_back(in);
    }
    // The fixture's a and b come first, so index 2 is "playing", 3 is "paused" and 4 is "ended".
    p.inputs[2].state = "Running";
    p.inputs[4].state = "Completed";
  });
  const auto seeks = [this](const char* key) {
    int n = 0;
    // rfind with position 0 matches only at the start of the line, which makes it a prefix test;
    // the resulting bool adds 0 or 1.
    for (const std::string& line : fake(key)->log) n += line.rfind("seek", 0) == 0;
    return n;
  };
  // The seek has to be the last call logged, so that nothing logged after it can move the clip
  // away from 3000 again.
  EXPECT_EQ(fake("playing")->log.back(), "seek 3000");
  EXPECT_EQ(fake("playing")->plays, 1);
  EXPECT_EQ(fake("paused")->log.back(), "seek 3000");
  EXPECT_EQ(fake("paused")->plays, 0);
  EXPECT_EQ(seeks("ended"), 0);
  EXPECT_EQ(seeks("cam"), 0);
  // A new path changes the signature and the source is rebuilt. seeks() looks the fake up afresh,
  // so the 0 below is read from the new source's log and not from the old one, which did seek.
  change([](ProductionState& p) { p.inputs[3].source.path = "/media/other.mp4"; });
  EXPECT_EQ(seeks("paused"), 0);
}

TEST_F(SourceSync, DisposeAllForgetsTheProductionsRunTimeState) {
  // Each kind of run-time state is given something to lose: a transition, a fade, the fade to
  // black and the set of inputs on air for audio follow. The assertion on the last one matters
  // because an already empty set would make the later check prove nothing.
  engine->switcher().setTransition("main", Switcher::RunningTransition{});
  engine->switcher().fade(Switcher::FadeKind::Master, "", 50, 1000);
  engine->switcher().fadeToBlack();
  engine->switcher().computeTally();
  ASSERT_FALSE(engine->switcher().audioFollowOnAir().empty());
  engine->disposeAll();
  EXPECT_EQ(FakeSource::alive(), 0);
  EXPECT_EQ(compositor->disposed, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(engine->switcher().transitions().empty());
  EXPECT_TRUE(engine->switcher().fades().empty());
  EXPECT_FALSE(engine->switcher().fadeToBlackRamp().active);
  EXPECT_TRUE(engine->switcher().audioFollowOnAir().empty());
  EXPECT_TRUE(engine->switcher().audioFollowResetPending());
  // The next sync builds everything afresh.
  engine->sync();
  // The inputs are still in the store, as only what ran from them was dropped, so both sources
  // come back.
  EXPECT_EQ(FakeSource::alive(), 2);
}

TEST(SourceSyncBeforeStart, DoesNothingWithoutACompositor) {
  // This test has no fixture, and the store outlives it, so it clears the production both before
  // and after.
  test::resetProduction();
  addInput("a", "A");
  Engine engine;
  engine.sync();
  EXPECT_EQ(engine.sources().source("a"), nullptr);
  test::resetProduction();
}

// ---- callbacks from the sources' threads -----------------------------------

class SourceCallbacks : public SourceSync {
 protected:
  // Calls `fn` on a thread of its own, as a decoder would.
  static void onOtherThread(const std::function<void()>& fn) { std::thread(fn).join(); }
};

TEST_F(SourceCallbacks, MediaReportsReachTheInputOnTheGuiThread) {
  // A height the report must not touch, since the report carries 0 there.
  input("a").height = 720;
  SourceInfo info;
  info.width = 1280;
  info.height = 0;
  info.fps = 50;
  info.duration = 12000;
  info.audioChannels = 6;
  info.error = "Unable to open";
  FakeSource* s = fake("a");
  // Kept to tell a rebuild of the sound caused by the report from those made during start-up.
  const int configs = audio->configs;
  // The helper joins its thread, so onInfo has returned by the next line. The width is still the
  // old one because the GUI thread has not yet run the queued work, not because of a race.
  onOtherThread([&] { s->onInfo(info); });
  // Nothing happens on the calling thread.
  EXPECT_EQ(input("a").width, 1920);
  processPending();
  const InputState& a = input("a");
  EXPECT_EQ(a.width, 1280);
  EXPECT_EQ(a.height, 720);  // a height of 0 keeps the old one
  EXPECT_EQ(a.fps, 50);
  EXPECT_EQ(a.duration, 12000);
  EXPECT_EQ(a.audioSourceChannels, 6);
  EXPECT_EQ(a.error, "Unable to open");
  // What a source finds out about its media is no edit of the production.
  EXPECT_FALSE(production().unsaved);
  // The report rebuilds the sound, on the GUI thread.
  EXPECT_GT(audio->configs, configs);
  EXPECT_TRUE(audio->onGuiThread);

  SourceInfo clear;
  // An error is taken away by its own flag, separately from the text that sets one.
  clear.clearError = true;
  onOtherThread([&] { s->onInfo(clear); });
  processPending();
  EXPECT_FALSE(input("a").error.has_value());
}

TEST_F(SourceCallbacks, InterlaceFlipsSwitchDeinterlacingOnlyOnAChange) {
  // Only a change of the interlaced flag sets deinterlace. The first report moves it from false to
  // true; the second repeats true, so the operator's choice made in between stands.
  FakeSource* s = fake("a");
  SourceInfo interlaced;
  interlaced.interlaced = true;
  s->onInfo(interlaced);
  processPending();
  EXPECT_TRUE(input("a").interlaced);
  EXPECT_TRUE(input("a").deinterlace);

  // The operator turns deinterlacing off; a repeated report leaves it off.
  input("a").deinterlace = false;
  s->onInfo(interlaced);
  processPending();
  EXPECT_FALSE(input("a").deinterlace);
}

TEST_F(SourceCallbacks, SoundReportsFollowTheInputType) {
  change([](ProductionState& p) {
    for (const char* type : {"List", "Video"}) {
      InputState in;
      // The type doubles as the key, so the fakes below are found by type name.
      in.key = type;
      in.type = type;
      p.inputs.push_back(in);
    }
  });
  SourceInfo silent;  // says nothing about sound
  fake("List")->onInfo(silent);
  SourceInfo sound;
  sound.hasAudio = true;
  fake("Video")->onInfo(sound);
  fake("a")->onInfo(sound);  // a Colour input never takes sound from a report
  processPending();
  EXPECT_TRUE(input("List").hasAudio);
  EXPECT_TRUE(input("Video").hasAudio);
  EXPECT_FALSE(input("a").hasAudio);
}

TEST_F(SourceCallbacks, SelectedItemReportsMarkUnsavedOnlyWhenTheyMoveIt) {
  FakeSource* s = fake("a");
  // Cleared first so that the checks see only what the index reports do. The input is at index 0,
  // so reporting 0 moves nothing and must leave the flag alone.
  production().unsaved = false;
  onOtherThread([&] { s->onIndex(0); });
  processPending();
  EXPECT_FALSE(production().unsaved);

  onOtherThread([&] { s->onIndex(3); });
  // Still 0 although onIndex has returned: the write waits for processPending.
  EXPECT_EQ(input("a").selectedIndex, 0);
  processPending();
  EXPECT_EQ(input("a").selectedIndex, 3);
  EXPECT_TRUE(production().unsaved);
}

TEST_F(SourceCallbacks, ReportsForARemovedInputChangeNothing) {
  FakeSource* s = fake("a");
  SourceInfo info;
  info.width = 640;
  // Copied out because the source is disposed of together with its input, after which `s` must not
  // be followed. Calling the copy stands for a report that arrives late.
  std::function<void(const SourceInfo&)> report = s->onInfo;
  change([](ProductionState& p) { p.inputs.erase(p.inputs.begin()); });
  const int configs = audio->configs;
  report(info);
  processPending();
  EXPECT_EQ(store().input("a"), nullptr);
  // b has moved to the front of the list; a report matched by position instead of key would land
  // here.
  EXPECT_EQ(input("b").width, 1920);
  // The sound is configured again even though the report found no input.
  EXPECT_GT(audio->configs, configs);
}

}  // namespace
}  // namespace brv
