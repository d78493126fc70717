// The frame plan of a fixture production against golden files (program,
// preview, transitions, overlays, mixes, views), and the frame state that
// travels with it.
#include <gtest/gtest.h>

#include "engine/switching/automation.h"
#include "engine/view_kind.h"
#include "frame_fixture.h"
#include "plan_json.h"

namespace brv {
namespace {

using test::addInput;

ViewKind view(int kind, const std::string& key = {}, int index = 0) {
  ViewKind v;
  v.kind = kind;
  v.key = key;
  v.index = index;
  return v;
}

class FramePlanTest : public test::EngineFrameTest {
 protected:
  void SetUp() override {
    addInput("cam1", "Camera 1", "Camera");
    addInput("cam2", "Camera 2", "Camera");
    addInput("title", "Lower third", "Title");
    addInput("logo", "Logo", "Colour");
    addInput("stinger", "Stinger", "Video");
    InputState& mix1 = addInput("mix1", "Studio B", "Mix");
    mix1.mix = MixState();
    mix1.mix->preview = "cam1";
    mix1.mix->active = "cam2";
    addInput("mix1v", "Studio B copy", "Mix").virtualOf = "mix1";
    addInput("mix2", "Empty mix", "Mix");

    ProductionState& p = production();
    p.preview = "cam1";
    p.active = "cam2";
    p.mergeOnTop = false;
    p.fadeLevel = 0.4;
    p.overlaySettings.resize(kOverlayCount);
    auto overlay = [&](int channel, const char* in, const char* phase, double progress,
                       const char* effect) {
      if (in) p.overlays[channel].input = in;
      p.overlays[channel].phase = phase;
      p.overlays[channel].progress = progress;
      p.overlaySettings[channel].effect = effect;
    };
    overlay(0, "title", "in", 0.25, "Zoom");
    overlay(1, "logo", "out", 0.25, "Wipe");
    overlay(2, "cam1", "off", 0, "Fade");      // still has an input, but off
    overlay(3, "stinger", "on", 0, "NoSuch");  // an unknown effect is effect 0
    overlay(4, nullptr, "on", 0, "Fade");      // nothing on the channel
    overlay(9, "logo", "on", 0, "Fade");       // a stinger slot, not an overlay channel
    p.overlaySettings[3].type = "PictureInPicture";

    auto& mv = store().settings.outputs.multiView;
    mv.resize(2);
    mv[1].preset = 7;
    start();
  }

  // The running transitions of the fixture: a timed fade on the main mix
  // and a T-bar on the Mix input.
  void runTransitions() {
    Switcher::RunningTransition fade;
    fade.from = "cam2";
    fade.to = "cam1";
    fade.effect = "Fade";
    fade.start = engine->now() - 100;
    fade.duration = 500;
    fade.position = 0.2;
    engine->switcher().setTransition(kMainMix, fade);
    Switcher::RunningTransition tbar;
    tbar.from = "cam2";
    tbar.to = "cam1";
    tbar.effect = "Fade";
    tbar.manual = true;
    tbar.position = 0.6;
    engine->switcher().setTransition("mix1", tbar);
  }
};

TEST_F(FramePlanTest, PostedPlanOfTheFixture) {
  runTransitions();
  engine->addViewInterest(view(ViewKind::kInput, "cam2"));
  engine->addViewInterest(view(ViewKind::kInput, "cam1"));
  engine->addViewInterest(view(ViewKind::kInput, "cam1"));
  engine->addViewInterest(view(ViewKind::kLayers, {}, 3));
  engine->addViewInterest(view(ViewKind::kLayers, {}, 1));
  engine->addViewInterest(view(ViewKind::kMultiView, {}, 0));
  engine->addViewInterest(view(ViewKind::kMultiView, {}, 1));
  // The meters reach the multiview one frame later.
  audio->meters("master")->postL = 0.5f;
  audio->meters("master")->postR = 0.25f;
  engine->frameLoop().frame(engine->now());
  clock->advance(40);
  engine->frameLoop().frame(engine->now());
  ASSERT_TRUE(compositor->last.has_value());
  test::expectGolden(test::planJson(*compositor->last), "plan_fixture.json");
}

TEST_F(FramePlanTest, StingerRun) {
  Switcher::RunningTransition run;
  run.from = "cam2";
  run.to = "cam1";
  run.effect = "Stinger1";
  run.stingerInput = "stinger";
  run.start = engine->now() - 350;
  run.duration = 1000;
  run.cutPoint = 300;
  run.underneath = true;
  run.position = 0.35;
  switching::StingerLayer first;
  first.input = "stinger";
  first.matte = "logo";
  first.matteMode = 3;
  first.matteOver = true;
  first.cutPoint = 100;
  first.slot = 8;
  switching::StingerLayer second;
  second.input = "title";
  second.underneath = true;
  second.cutPoint = 600;
  second.slot = 9;
  run.layers = {first, second};
  engine->switcher().setTransition(kMainMix, run);
  test::expectGolden(test::planJson(engine->planner().programPlan(kMainMix)), "plan_stinger.json");

  // The cut point is reached in the first plan built at or after it.
  run.start = engine->now() - 299.5;
  engine->switcher().setTransition(kMainMix, run);
  EXPECT_FALSE(engine->planner().programPlan(kMainMix).transition->cutReached);
  clock->advance(0.5);
  EXPECT_TRUE(engine->planner().programPlan(kMainMix).transition->cutReached);
}

TEST_F(FramePlanTest, NothingShowsAMultiviewUnlessAsked) {
  engine->frameLoop().frame(engine->now());
  EXPECT_FALSE(compositor->last->multiview1);
  EXPECT_FALSE(compositor->last->multiview2);
  EXPECT_TRUE(engine->planner().multiviewPlan(1, true).has_value());
  engine->planner().addMultiviewUser();
  engine->frameLoop().frame(engine->now());
  EXPECT_TRUE(compositor->last->multiview1);
  EXPECT_TRUE(compositor->last->multiview2);
}

TEST_F(FramePlanTest, PreviewOverlaysAreAlwaysFullyIn) {
  switching::automation().previewOverlays = [](const Engine&) {
    return std::vector<std::string>{"logo", "", "title", "", "", "", "", "", "cam1"};
  };
  const std::vector<OverlayPlan> plans = engine->planner().overlayPlans(true);
  switching::automation().previewOverlays = nullptr;
  ASSERT_EQ(plans.size(), 2u);  // channels 1 and 3; nothing beyond channel 8
  EXPECT_EQ(plans[0].input, "logo");
  EXPECT_EQ(plans[0].settings, production().overlaySettings[0]);
  EXPECT_EQ(plans[0].amount, 1.0);
  EXPECT_EQ(plans[0].effectIndex, 1);  // "Zoom"
  EXPECT_EQ(plans[1].input, "title");
  EXPECT_EQ(plans[1].amount, 1.0);
}

TEST_F(FramePlanTest, WithoutMixInputsThereAreNoMixPlans) {
  production().inputs.erase(production().inputs.begin() + 5, production().inputs.end());
  EXPECT_TRUE(engine->planner().buildPlan().mixes.empty());
}

// ---- the frame state --------------------------------------------------------

TEST_F(FramePlanTest, FrameStateCopiesInputsAndSnapshotsSources) {
  store().settings.display.aspect = "4:3";
  store().settings.decoders.deintCamera = "Blend";
  store().settings.performance.convertYuvRange = false;
  engine->setFps(50);
  test::FakeSource* cam = fake("cam1");
  auto frame = std::make_shared<VideoFrame>();
  cam->feed->setLatest(frame);
  cam->hold = true;
  // A virtual copy of cam1 and a second input that repeats a key.
  addInput("copy", "Copy", "Camera").virtualOf = "cam1";
  addInput("cam2", "Duplicate key", "Colour");

  const auto state = engine->planner().frameState();
  ASSERT_EQ(state->inputs.size(), production().inputs.size());
  EXPECT_EQ(state->inputs[2], production().inputs[2]);
  EXPECT_EQ(state->index.at("cam2"), 1u);  // the first input with the key
  EXPECT_EQ(state->find("cam2")->title, "Camera 2");

  const SourceSnap& snap = state->sources.at("cam1");
  EXPECT_EQ(snap.frame, frame);
  EXPECT_EQ(snap.generation, 1u);
  EXPECT_TRUE(snap.paused);
  EXPECT_EQ(snap.feed, cam->feed);
  // The virtual input snapshots its origin's source.
  EXPECT_EQ(state->sources.at("copy").feed, cam->feed);
  // Inputs without a source have no snapshot.
  EXPECT_EQ(state->sources.count("mix1"), 0u);

  EXPECT_EQ(state->fps, 50);
  EXPECT_EQ(state->aspect, "4:3");
  EXPECT_EQ(state->deintCamera, "Blend");
  EXPECT_EQ(state->deintVideo, "Motion Adaptive");
  EXPECT_FALSE(state->convertYuvRange);
}

// A plan copies only the inputs that changed since the plan before: the
// others are the very records that plan holds, wherever they moved in the
// list. A change made straight in the production is seen all the same.
TEST_F(FramePlanTest, AFrameSharesTheInputsThatDidNotChange) {
  // The first frame's meters reach the strips after its plan.
  engine->frameLoop().frame(engine->now());
  engine->frameLoop().frame(engine->now());
  const std::shared_ptr<const FrameState> first = compositor->last->state;
  production().inputs[2].title = "Upper third";
  production().inputs.insert(production().inputs.begin(), production().inputs[4]);
  production().inputs.front().key = "stinger2";
  engine->frameLoop().frame(engine->now());
  const std::shared_ptr<const FrameState> second = compositor->last->state;
  ASSERT_NE(first, second);
  ASSERT_EQ(second->inputs.size(), first->inputs.size() + 1);

  EXPECT_EQ(second->inputs[3].title, "Upper third");
  EXPECT_EQ(first->inputs[2].title, "Lower third");
  EXPECT_NE(second->inputs.shared(3), first->inputs.shared(2));
  for (std::size_t i = 0; i < first->inputs.size(); ++i) {
    if (i == 2) continue;
    EXPECT_EQ(second->inputs.shared(i + 1), first->inputs.shared(i)) << first->inputs[i].key;
  }
  EXPECT_EQ(second->inputs[0].key, "stinger2");
  EXPECT_EQ(second->index.at("stinger2"), 0u);
  EXPECT_EQ(second->index.at("cam1"), 1u);
}

// A copy shares its origin's feed: the feed is multiview-only only when the
// origin and every copy are, whichever key comes last.
TEST_F(FramePlanTest, AFeedSharedWithACopyIsMultiviewOnlyOnlyWhenEveryKeyIs) {
  test::FakeSource* cam = fake("cam2");  // on program
  InputState& copy = addInput("zcopy", "Copy", "Camera");
  copy.virtualOf = "cam2";
  copy.hasAudio = false;
  auto& mv = store().settings.outputs.multiView;
  mv[0].slots.clear();
  MultiViewCell cell;
  cell.type = "Input";
  cell.source = "zcopy";
  mv[0].slots.push_back(cell);
  engine->planner().addMultiviewUser();
  engine->frameLoop().frame(engine->now());
  const auto& multiview = compositor->last->multiview1;
  ASSERT_TRUE(multiview);
  ASSERT_TRUE(std::any_of(multiview->tiles.begin(), multiview->tiles.end(),
                          [](const MultiViewTile& t) { return t.key == "zcopy"; }));
  EXPECT_FALSE(cam->feed->multiviewOnly.load());
}

TEST_F(FramePlanTest, InputsThatShowAViewOfTheProduction) {
  addInput("mon", "Monitor", "AudioMonitor");
  addInput("quiet", "Quiet monitor", "AudioMonitor").source.params = json{{"video", "None"}};
  compositor->inputViewResolver = [](const InputState& in) -> std::optional<ViewKind> {
    if (in.type != "AudioMonitor") return std::nullopt;
    if (in.source.params && in.source.params->value("video", "Output 1") == "None")
      return std::nullopt;
    return view(ViewKind::kOutput);
  };
  const auto state = engine->planner().frameState();
  EXPECT_EQ(state->views.size(), 1u);
  EXPECT_EQ(state->views.at("mon"), view(ViewKind::kOutput));
}

// A copy of a frame state shares its inputs, yet writing one through either
// copy leaves the other as it was.
TEST(FrameStateInputs, ACopyKeepsItsValuesWhenTheOtherIsWritten) {
  InputState a, b;
  a.key = "a";
  b.key = "b";
  FrameState state;
  state.inputs = {a, b};
  FrameState copy = state;
  EXPECT_EQ(copy.inputs.shared(0), state.inputs.shared(0));
  EXPECT_EQ(copy.inputs, state.inputs);

  copy.inputs[0].title = "by index";
  for (InputState& in : copy.inputs) in.number = 7;
  copy.inputs.back().type = "Colour";
  EXPECT_EQ(state.inputs[0].title, "");
  EXPECT_EQ(state.inputs[1].number, 1);
  EXPECT_EQ(state.inputs[1].type, "Blank");
  EXPECT_EQ(copy.inputs[0].title, "by index");
  EXPECT_EQ(copy.inputs[1].number, 7);
  EXPECT_FALSE(copy.inputs == state.inputs);

  // Equal records held apart are equal lists.
  FrameState apart;
  apart.inputs = {a, b};
  EXPECT_EQ(apart.inputs, state.inputs);
}

TEST(FrameStateFind, ByKeyNumberOrTitle) {
  FrameState state;
  auto add = [&](const std::string& key, int number, const std::string& title) {
    InputState in;
    in.key = key;
    in.number = number;
    in.title = title;
    state.index.emplace(key, state.inputs.size());
    state.inputs.push_back(in);
  };
  add("k1", 1, "Camera wide");
  add("k2", 2, "cam");
  add("k3", 3, "Clip");
  const std::pair<const char*, const char*> cases[] = {
      {"k3", "k3"},  {" 2\t", "k2"},  {"CAM", "k2"},  {"camera", "k1"},
      {"", nullptr}, {"  ", nullptr}, {"9", nullptr}, {"99999999999999", nullptr},
  };
  for (const auto& [text, key] : cases) {
    SCOPED_TRACE(text);
    const InputState* found = state.find(text);
    if (!key)
      EXPECT_EQ(found, nullptr);
    else
      EXPECT_EQ(found ? found->key : "none", key);
  }
}

TEST(EffectIndex, PositionInTheEffectTable) {
  EXPECT_EQ(effectIndex("Fade"), 0);
  EXPECT_EQ(effectIndex("Wipe"), 2);
  EXPECT_EQ(effectIndex("fade"), 0);
  EXPECT_EQ(effectIndex(""), 0);
  EXPECT_EQ(effectIndex("Stinger1"), 0);
}

}  // namespace
}  // namespace brv
