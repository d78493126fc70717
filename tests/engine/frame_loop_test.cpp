// The steps of one frame: the inputs' playback values, virtual copies, the
// meters, the posted plan, the statistics and the change notices.
#include <gtest/gtest.h>

#include <cmath>

#include "frame_fixture.h"

namespace brv {
namespace {

using test::addInput;

class FrameLoop : public test::EngineFrameTest {
 protected:
  void SetUp() override {
    addInput("clip", "Clip", "Video");
    addInput("cam", "Camera", "Camera");
    addInput("logo", "Logo", "Colour");
    addInput("copy", "Clip copy", "Video").virtualOf = "clip";
    start();
    engine->setFps(25);
  }
  void frameAfter(double ms) {
    clock->advance(ms);
    engine->frameLoop().frame(engine->now());
  }
};

TEST_F(FrameLoop, PlaybackValuesFollowTheSource) {
  test::FakeSource& clip = *fake("clip");
  clip.positionMs = 1000;
  clip.durationMs = 30000;
  frameAfter(0);
  EXPECT_EQ(clip.lastUpdateMs, engine->now());
  EXPECT_EQ(input("clip").position, 1000);
  EXPECT_EQ(input("clip").duration, 30000);
  EXPECT_EQ(input("clip").state, "Paused");

  // A move of 1 ms or less is not written; a playing source is Running.
  clip.positionMs = 1001;
  clip.isPlaying = true;
  frameAfter(40);
  EXPECT_EQ(input("clip").position, 1000);
  EXPECT_EQ(input("clip").state, "Running");
  clip.positionMs = 1001.5;
  clip.durationMs = 0;  // reports no length: the old one stays
  frameAfter(40);
  EXPECT_EQ(input("clip").position, 1001.5);
  EXPECT_EQ(input("clip").duration, 30000);

  // Only playable types are read; the production is not marked unsaved.
  fake("logo")->positionMs = 500;
  frameAfter(40);
  EXPECT_EQ(input("logo").position, 0);
  EXPECT_FALSE(production().unsaved);
}

TEST_F(FrameLoop, VirtualCopiesMirrorTheirOrigin) {
  fake("clip")->positionMs = 2500;
  input("clip").state = "Running";
  input("clip").width = 1280;
  input("clip").audioSourceChannels = 6;
  frameAfter(0);
  const InputState& copy = input("copy");
  EXPECT_EQ(copy.position, 2500);
  EXPECT_EQ(copy.state, "Running");
  EXPECT_EQ(copy.width, 1280);
  EXPECT_EQ(copy.audioSourceChannels, 6);
}

TEST_F(FrameLoop, QueueModeFollowsTypeAndSetting) {
  input("cam").source.frameQueue = true;
  input("clip").source.frameQueue = true;  // not a queueing type
  frameAfter(0);
  EXPECT_TRUE(fake("cam")->queueFrames);
  EXPECT_FALSE(fake("clip")->queueFrames);
  input("cam").source.frameQueue = false;
  frameAfter(40);
  EXPECT_FALSE(fake("cam")->queueFrames);
}

TEST_F(FrameLoop, MetersAreReadEveryFrame) {
  auto cam = audio->meters("cam");
  cam->preL = 0.5f;
  cam->preR = 0.25f;
  cam->postL = 0.1f;
  cam->postR = 0.0f;
  audio->meters("master")->postL = 0.75f;
  audio->meters("BusC")->postR = 0.5f;
  audio->meters("headphones")->postL = 0.2f;
  frameAfter(0);
  EXPECT_EQ(engine->mix().meterLevels().inputs.at("cam"), (MeterPair{0.1f, 0.0f}));
  EXPECT_NEAR(input("cam").audio.meterLeft, -20.0, 1e-6);
  EXPECT_EQ(input("cam").audio.meterRight, -180.0);  // silence
  EXPECT_EQ(engine->mix().meterLevels().master, (MeterPair{0.75f, 0.0f}));
  EXPECT_EQ(production().audio.master.meterF1, 0.75);
  EXPECT_EQ(engine->mix().meterLevels().buses.at('C'), (MeterPair{0.0f, 0.5f}));
  EXPECT_EQ(production().audio.buses[2].meterF2, 0.5);
  EXPECT_EQ(engine->mix().meterLevels().headphones, (MeterPair{0.2f, 0.0f}));

  store().settings.audio.metersPreFader = true;
  frameAfter(40);
  EXPECT_EQ(engine->mix().meterLevels().inputs.at("cam"), (MeterPair{0.5f, 0.25f}));
  // The master and the buses always show what leaves them.
  EXPECT_EQ(engine->mix().meterLevels().master, (MeterPair{0.75f, 0.0f}));
}

TEST_F(FrameLoop, EveryFramePostsAPlanAndSignalsOnce) {
  int rendered = 0;
  QObject::connect(engine.get(), &Engine::frameRendered, [&] { ++rendered; });
  const int posts = compositor->posts;
  frameAfter(0);
  frameAfter(40);
  EXPECT_EQ(rendered, 2);
  EXPECT_EQ(compositor->posts, posts + 2);
  ASSERT_TRUE(compositor->last->state);
  EXPECT_EQ(compositor->last->state->inputs.size(), 4u);
}

TEST_F(FrameLoop, StatisticsOncePerSecond) {
  compositor->renderMs = 3.14159;
  compositor->jitterMs = 0.25;
  frameAfter(0);  // the first statistics run since the engine was made
  EXPECT_EQ(status().renderMs, 3.1);
  EXPECT_EQ(status().renderJitterMs, 0.3);  // halves away from zero

  // A second at 25 fps with every frame drawn.
  for (int i = 0; i < 25; ++i) frameAfter(40);
  EXPECT_EQ(status().renderFps, 25.0);
  EXPECT_EQ(status().droppedFrames, 0);

  // A second in which only every other frame was drawn: 13 of 25 are
  // counted as dropped.
  for (int i = 0; i < 25; ++i) {
    compositor->countRendered = i % 2 == 1;
    frameAfter(40);
  }
  EXPECT_EQ(status().renderFps, 12.0);
  EXPECT_EQ(status().droppedFrames, 13);
}

TEST_F(FrameLoop, ChangesArePublishedAtMostEvery66Ms) {
  test::FakeSource& clip = *fake("clip");
  frameAfter(0);  // statistics: published
  const std::uint64_t changes = store().changeCount();
  // Nothing moves: nothing is published.
  frameAfter(40);
  EXPECT_EQ(store().changeCount(), changes);
  // A playing clip changes every frame; at 25 fps every second frame is
  // published.
  for (int i = 0; i < 6; ++i) {
    clip.positionMs += 40;
    frameAfter(40);
  }
  EXPECT_EQ(store().changeCount(), changes + 3);
  EXPECT_FALSE(production().unsaved);
}

}  // namespace
}  // namespace brv

namespace brv {
namespace {

// The frame loop announces its values as run-time ones: the engine neither
// re-syncs the sources nor rebuilds the mix configuration for them.
TEST_F(FrameLoop, RunTimeValuesDoNotReSyncTheSources) {
  frameAfter(0);  // the first tally mutes what audio-follows-video keeps off air
  test::processPending();
  std::vector<StoreChange> notices;
  auto c = QObject::connect(&store(), &Store::changed,
                            [&](const StoreChange& change) { notices.push_back(change); });
  const int configs = audio->configs;
  fake("clip")->positionMs = 5000;
  audio->meters("cam")->postL = 0.5f;
  frameAfter(1000);
  test::processPending();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_TRUE(notices[0].runTimeOnly());
  EXPECT_EQ(audio->configs, configs);

  // The same values are published as an immutable snapshot.
  const std::shared_ptr<const RunTimeStatus> snapshot = engine->frameLoop().runTimeStatus();
  EXPECT_EQ(snapshot->frame, engine->frameLoop().frameCount());
  EXPECT_EQ(snapshot->meters.inputs.at("cam"), (MeterPair{0.5f, 0.0f}));
  ASSERT_EQ(snapshot->playback.count("clip"), 1u);
  EXPECT_EQ(snapshot->playback.at("clip").position, 5000);
  EXPECT_EQ(snapshot->playback.count("logo"), 0u) << "a colour has no play position";
  EXPECT_EQ(snapshot->renderFps, status().renderFps);
  EXPECT_GT(snapshot->renderedFrames, 0u);  // the compositor's counters come along
  frameAfter(1);  // too soon to publish again: the snapshot stays
  EXPECT_EQ(engine->frameLoop().runTimeStatus(), snapshot);

  // An edit still does.
  store().updateInput("clip", [](InputState& in) { in.audio.volume = 50; }, true);
  test::processPending();
  EXPECT_GT(audio->configs, configs);
  QObject::disconnect(c);
}

}  // namespace
}  // namespace brv
