// Block mixing: configuration hand-over, fader and balance ramps, mute,
// sends, channel modes and the channel matrix.
#include <cmath>

#include "mixer_fixture.h"

namespace brv::audio::test {
namespace {

using MixerMixing = MixerTest;

// Both snapshots are posted before a block runs, so the second replaces the first without it ever
// being mixed. They exist at the same time, which guarantees different addresses; `first` is used
// for comparison alone and must not be dereferenced.
TEST_F(MixerMixing, OnlyTheNewestOfTwoPostedConfigurationsIsMixed) {
  addStrip("in", {0.5f, 0.5f});
  post();
  const MixConfig* first = nullptr;
  {
    auto a = std::make_shared<MixConfig>(config);
    auto b = std::make_shared<MixConfig>(config);
    first = a.get();
    const MixConfig* second = b.get();
    mixer.setConfig(a);
    mixer.setConfig(b);
    a.reset();
    run();
    EXPECT_EQ(mixer.current(), second);
  }
  EXPECT_NE(mixer.current(), first);
  EXPECT_EQ(mixer.stats().blocks, 1);
}

// The test keeps just a weak pointer and moves its own reference into the mixer, so expiry shows
// when the mixer lets go. The order matters: the second post and run replace the snapshot, and the
// third post releases it.
TEST_F(MixerMixing, ReplacedConfigurationsAreFreedByThePostingThread) {
  addStrip("in", {0.5f, 0.5f});
  auto first = std::make_shared<MixConfig>(config);
  std::weak_ptr<const MixConfig> watch = first;
  mixer.setConfig(std::move(first));
  run();
  config.strips.clear();  // the input leaves: its strip state retires too
  post();
  run();
  EXPECT_FALSE(watch.expired());  // the mixer thread only set it aside
  post();
  EXPECT_TRUE(watch.expired());
}

// Blocks are counted even while there is nothing to mix, but a tap receives no frames, not even
// silent ones.
TEST_F(MixerMixing, NothingIsMixedBeforeTheFirstConfiguration) {
  auto tap = mixer.addTap("Master", 2);
  run(3);
  EXPECT_EQ(tap->ring.queued(), 0u);
  EXPECT_EQ(mixer.stats().blocks, 3);
}

TEST_F(MixerMixing, FaderFadesOverOneBlockThenSilence) {
  addStrip("in", {0.5f, 0.5f});
  post();
  run(3);
  EXPECT_FLOAT_EQ(master().l[0], 0.5f);
  config.strips[0].settings.volume = 0;
  post();
  run();
  EXPECT_FLOAT_EQ(master().l[0], 0.5f);
  EXPECT_NEAR(master().l[240], 0.25f, 1e-6);
  EXPECT_NEAR(master().r[479], 0.5f / 480, 1e-6);
  run();
  for (float v : master().l) ASSERT_EQ(v, 0.0f);
}

// Gains start at 0 and the ramps multiply. With a strip and a bus ramp, each at 479/480 on the
// last frame, about 0.498 is left, above the limit of roughly 0.480.
TEST_F(MixerMixing, NewStripsAndBusesFadeInFromSilence) {
  addStrip("in", {0.5f, 0.5f});
  post();
  run();
  EXPECT_EQ(master().l[0], 0.0f);
  EXPECT_GT(master().l[479], 0.49f * 0.99f * 0.99f);
}

TEST_F(MixerMixing, MutedStripKeepsMetersAndSoloButSendsNothing) {
  // The reference points into config.strips, so adding another strip could invalidate it. Changes
  // made through it reach the mixer with the next post().
  StripConfig& s = addStrip("in", {0.5f, 0.25f});
  s.settings.muted = true;
  s.settings.solo = true;
  s.settings.buses.A = true;
  bus('A').active = true;
  post();
  run(3);
  for (float v : master().l) ASSERT_EQ(v, 0.0f);
  for (float v : out('A').l) ASSERT_EQ(v, 0.0f);
  EXPECT_FLOAT_EQ(s.meters->postL.load(), 0.5f);
  EXPECT_FLOAT_EQ(s.meters->postR.load(), 0.25f);
  // The after-fader solo is the headphone output.
  EXPECT_FLOAT_EQ(mixer.headphones().l[100], 0.5f);
  EXPECT_FLOAT_EQ(mixer.headphones().r[100], 0.25f);
}

// A peak taken without the absolute value would stay at 0 here, as no sample is above zero.
TEST_F(MixerMixing, MetersReadTheLargestMagnitudeOfNegativeSound) {
  StripConfig& s = addStrip("below zero", {-0.5f, -0.25f});
  post();
  run(3);
  EXPECT_FLOAT_EQ(master().l[100], -0.5f);
  EXPECT_FLOAT_EQ(s.meters->preL.load(), 0.5f);
  EXPECT_FLOAT_EQ(s.meters->preR.load(), 0.25f);
  EXPECT_FLOAT_EQ(s.meters->postL.load(), 0.5f);
  EXPECT_FLOAT_EQ(s.meters->postR.load(), 0.25f);
  EXPECT_FLOAT_EQ(s.meters->channels[0][0].load(), 0.5f);
  EXPECT_FLOAT_EQ(s.meters->channels[1][1].load(), 0.25f);
}

// One strip shaped by `setup`; the master (or bus A) after the ramps.
struct LevelCase {
  // The name doubles as the strip's key. The input holds one level per source channel, and setup
  // is a plain function pointer, so its lambdas can't capture anything.
  const char* name;
  std::vector<float> input;
  void (*setup)(StripConfig&, MixConfig&);
  char output;  // 'M' or a bus letter
  float left, right;
};

TEST_F(MixerMixing, StripSettingsTable) {
  const LevelCase cases[] = {
      {"busVolume A 50",
       {0.8f, 0.8f},
       [](StripConfig& s, MixConfig& c) {
         // The strip leaves the master and goes to bus A alone. A send at 50 multiplies by 0.0625,
         // so 0.8 becomes 0.05.
         s.settings.buses.M = false;
         s.settings.buses.A = true;
         s.settings.busVolume["A"] = 50;
         c.buses[0].active = true;
       },
       'A',
       0.05f,
       0.05f},
      {"balance -0.5",
       {0.8f, 0.8f},
       [](StripConfig& s, MixConfig&) { s.settings.balance = -0.5; },
       'M',
       0.8f,
       0.4f},
      {"balance +0.25",
       {0.8f, 0.8f},
       [](StripConfig& s, MixConfig&) { s.settings.balance = 0.25; },
       'M',
       0.6f,
       0.8f},
      {"mode Right with gainChannel2 and pad",
       {0.2f, 0.4f},
       [](StripConfig& s, MixConfig&) {
         // The right channel feeds both sides: 0.4, doubled by the 6.02 dB gain of channel 2 and
         // cut to a tenth by the pad, gives 0.08.
         s.settings.channelMode = "Right";
         s.settings.gainChannel2 = 20 * std::log10(2.0);
         s.settings.pad20 = true;
       },
       'M',
       0.08f,
       0.08f},
      {"mode Left",
       {0.2f, 0.4f},
       [](StripConfig& s, MixConfig&) { s.settings.channelMode = "Left"; },
       'M',
       0.2f,
       0.2f},
      {"SeparateMono",
       {0.2f, 0.4f},
       [](StripConfig& s, MixConfig&) {
         // Each channel has its own fader and their sum goes to both sides: 0.2 + 0.4 * 0.0625 =
         // 0.225.
         s.settings.channelMode = "SeparateMono";
         s.settings.volumeChannel2 = 50;
       },
       'M',
       0.225f,
       0.225f},
      {"strip gain -100 dB is held at -60",
       {0.5f, 0.5f},
       [](StripConfig& s, MixConfig&) { s.settings.gainDb = -100; },
       'M',
       0.0005f,
       0.0005f},
      {"not routed to an inactive bus",
       {0.5f, 0.5f},
       [](StripConfig& s, MixConfig&) { s.settings.buses.B = true; },
       'B',
       0.0f,
       0.0f},
  };
  // Clearing the configuration leaves one strip per case, which fill() relies on by taking index
  // 0. A new mixer keeps the ramps and levels of one case out of the next. The snapshot is built
  // by hand because post() would send it to the fixture's mixer.
  for (const LevelCase& c : cases) {
    SCOPED_TRACE(c.name);
    MixerTest::config = {};
    Mixer fresh;
    StripConfig& s = addStrip(c.name, c.input);
    c.setup(s, config);
    auto snapshot = std::make_shared<MixConfig>(config);
    snapshot->version = 1;
    snapshot->master.active = true;
    fresh.setConfig(snapshot);
    for (int b = 0; b < 3; ++b) {
      fill(config.strips[0]);
      fresh.runBlock();
    }
    // Output 0 is the master and the buses follow in letter order, so 'A' is 1 and 'B' is 2.
    const Stereo& o = fresh.output(c.output == 'M' ? 0 : c.output - 'A' + 1);
    EXPECT_NEAR(o.l[200], c.left, 1e-6);
    EXPECT_NEAR(o.r[200], c.right, 1e-6);
  }
}

// Each matrix row lists the gains of the source channels for one output side, and missing entries
// count as 0. Rows 0 and 1 feed the master from channels 2 and 5; rows 2 and 3 feed the headphones
// from channels 0 and 1, where the level of 50 gives 0.0625. Bus A has no rows here and stays
// silent although it is switched on.
TEST_F(MixerMixing, SixChannelsWithAFourRowMatrix) {
  StripConfig& s = addStrip("six", {0.01f, 0.02f, 0.03f, 0.04f, 0.05f, 0.06f});
  s.settings.buses.A = true;
  s.settings.headphonesVolume = 50;  // a separate headphone mix
  s.settings.matrix = {{0, 0, 1}, {0, 0, 0, 0, 0, 1}, {1}, {0, 1}};
  bus('A').active = true;
  post();
  run(3);
  EXPECT_FLOAT_EQ(master().l[10], 0.03f);
  EXPECT_FLOAT_EQ(master().r[10], 0.06f);
  EXPECT_FLOAT_EQ(mixer.headphones().l[10], 0.01f * 0.0625f);
  EXPECT_FLOAT_EQ(mixer.headphones().r[10], 0.02f * 0.0625f);
  for (float v : out('A').l) ASSERT_EQ(v, 0.0f);
  // Channel meters see every source channel.
  EXPECT_FLOAT_EQ(s.meters->channels[4][0].load(), 0.05f);
  EXPECT_FLOAT_EQ(s.meters->channels[5][1].load(), 0.06f);
}

}  // namespace
}  // namespace brv::audio::test
