// Bus processing and the headphone output: output delays, mute, test tones
// and the three headphone sources.
#include <cmath>

#include "mixer_fixture.h"

namespace brv::audio::test {
namespace {

class MixerBuses : public MixerTest {
 protected:
  // Frames from the start of a signal on bus A until the master hears it.
  int masterLatency(double delayMs, int maxBlocks);
};

int MixerBuses::masterLatency(double delayMs, int maxBlocks) {
  bus('A').active = true;
  bus('A').sendToMaster = true;
  bus('A').delayMs = delayMs;
  post();
  run(2);  // the delay settles on silence
  StripConfig& s = addStrip("in", {0.5f, 0.5f});
  s.settings.buses.M = false;
  s.settings.buses.A = true;
  post();
  for (int block = 0; block < maxBlocks; ++block) {
    run();
    if (block == 1) {
      // The bus meters are not delayed.
      EXPECT_FLOAT_EQ(bus('A').meters->postL.load(), 0.5f);
    }
    for (int i = 0; i < 480; ++i)
      if (master().l[static_cast<std::size_t>(i)] != 0.0f) return block * 480 + i;
  }
  return -1;
}

TEST_F(MixerBuses, OutputDelayOfABusSentToTheMaster) {
  bus('A').meters = mixer.meters("BusA");
  // The ramp's first sample is 0, so the first sound is one frame later.
  EXPECT_EQ(masterLatency(100, 20), 4800 + 1);
}

TEST_F(MixerBuses, OutputDelayIsLimitedToTwoSeconds) {
  bus('A').meters = mixer.meters("BusA");
  EXPECT_EQ(masterLatency(2500, 205), 96000 + 1);
}

TEST_F(MixerBuses, MutedBusReadsZeroAtOnceWhileItsInputShows) {
  StripConfig& s = addStrip("in", {0.5f, 0.5f});
  s.settings.buses.A = true;
  bus('A').active = true;
  post();
  run(3);
  auto m = mixer.meters("BusA");
  EXPECT_FLOAT_EQ(m->postL.load(), 0.5f);
  bus('A').muted = true;
  post();
  run();
  EXPECT_EQ(m->postL.load(), 0.0f);
  EXPECT_EQ(m->postR.load(), 0.0f);
  EXPECT_FLOAT_EQ(m->preL.load(), 0.5f);
}

TEST_F(MixerBuses, ToneOnAMutedMasterIsPlayedAndMetered) {
  addStrip("in", {0.5f, 0.5f});
  config.master.muted = true;
  config.master.testTone = 1;
  post();
  run(2);
  EXPECT_NEAR(mixer.meters("master")->postL.load(), 0.12589f, 1e-5);
  EXPECT_NEAR(master().l[12], std::sin(492 * 0.1308996938995747) * 0.12589, 1e-5);
  // Pink noise whatever the faders.
  config.master.testTone = 3;
  config.master.volume = 0;
  post();
  run();
  EXPECT_GT(mixer.meters("master")->postR.load(), 0.01f);
}

TEST_F(MixerBuses, InactiveBusRunsItsDelayOnSilence) {
  StripConfig& s = addStrip("in", {0.5f, 0.5f});
  s.settings.buses.D = true;
  bus('D').active = true;
  bus('D').delayMs = 50;
  post();
  run(8);
  EXPECT_FLOAT_EQ(out('D').l[0], 0.5f);
  bus('D').active = false;
  post();
  run(1);
  // The delayed tail still plays out, then silence.
  EXPECT_FLOAT_EQ(out('D').l[0], 0.5f);
  run(5);
  for (float v : out('D').l) ASSERT_EQ(v, 0.0f);
}

TEST_F(MixerBuses, TheThreeHeadphoneSources) {
  addStrip("a", {0.2f, 0.2f});
  addStrip("b", {0.1f, 0.1f});
  config.master.delayMs = 100;
  config.master.fx.gainDb = 20 * std::log10(2.0);
  post();
  run(3);
  // Every headphone switch on at 100: the processed master before its delay.
  EXPECT_NEAR(mixer.headphones().l[5], 0.6f, 1e-6);
  EXPECT_EQ(master().l[5], 0.0f);

  // One input off: a separate mix without it, without the master's effects.
  strip("b").settings.headphones = false;
  config.master.volume = 50;
  post();
  run(2);
  EXPECT_NEAR(mixer.headphones().l[5], 0.2f * 0.0625f, 1e-6);

  // A solo: only the monitor mix, times the headphone level.
  strip("b").settings.solo = true;
  config.headphonesVolume = 50;
  post();
  run(2);
  EXPECT_NEAR(mixer.headphones().l[5], 0.1f * 0.0625f, 1e-6);
  run(100);  // the meter falls by 0.93 a block to the new level
  EXPECT_NEAR(mixer.meters("headphones")->postL.load(), 0.1f * 0.0625f, 1e-6);
}

TEST_F(MixerBuses, BusFaderRampsBeforeTheBusEffects) {
  StripConfig& s = addStrip("in", {0.5f, 0.5f});
  s.settings.buses.A = true;
  bus('A').active = true;
  post();
  run(3);
  bus('A').volume = 50;
  post();
  run();
  EXPECT_FLOAT_EQ(out('A').l[0], 0.5f);
  EXPECT_NEAR(out('A').l[240], 0.5f * (1.0f + 0.5f * (0.0625f - 1.0f)), 1e-6);
  run();
  EXPECT_FLOAT_EQ(out('A').l[0], 0.5f * 0.0625f);
}

}  // namespace
}  // namespace brv::audio::test
