// Taps by source name, automation gain, channel solo and meter blocks.
#include "mixer_fixture.h"

namespace brv::audio::test {
namespace {

class MixerTaps : public MixerTest {
 protected:
  // in1 0.1 to M and A; in2 0.2 to M and B; in3 0.3 muted; in4 0.4 to M and
  // F. Master at 50 with the fade at half; bus D inactive.
  void SetUp() override {
    // The returned reference is used at once, since the next addStrip may move the strips in
    // memory.
    addStrip("in1", {0.1f, 0.1f}).settings.buses.A = true;
    addStrip("in2", {0.2f, 0.2f}).settings.buses.B = true;
    addStrip("in3", {0.3f, 0.3f}).settings.muted = true;
    addStrip("in4", {0.4f, 0.4f}).settings.buses.F = true;
    bus('A').active = bus('B').active = bus('F').active = true;
    config.master.volume = 50;
    config.fadeGain = 0.5;
    post();
    // Three blocks bring the ramps to their end, so the tests start from steady levels.
    run(3);
  }
  // The last frame a tap received.
  std::vector<float> lastFrame(AudioTap& tap) {
    // Drains the ring, so another block must run before the next call. At least one frame has to
    // be queued, otherwise the iterator below would point before the start of the vector.
    const std::size_t q = tap.ring.queued();
    std::vector<float> all(q * static_cast<std::size_t>(std::max(tap.channels, 1)));
    tap.ring.read(all.data(), q);
    return std::vector<float>(all.end() - std::max(tap.channels, 1), all.end());
  }
};

TEST_F(MixerTaps, SourceNames) {
  const float master = 0.7f * 0.0625f * 0.5f;
  const struct {
    const char* source;
    int channels;
    std::vector<float> frame;
  } cases[] = {
      {"Master", 2, {master, master}},
      {"BusD", 2, {0, 0}},
      {"BusA", 2, {0.1f, 0.1f}},
      {"MAB", 6, {master, master, 0.1f, 0.1f, 0.2f, 0.2f}},
      {"MAB", 4, {master, master, 0.1f, 0.1f}},
      {"MAB", 3, {master, master, 0}},
      {"Headphones", 2, {master, master}},
      {"mm:in1,in2:M", 2, {0.4f * 0.0625f * 0.5f, 0.4f * 0.0625f * 0.5f}},
      {"mm:in1:H", 2, {0.6f * 0.0625f * 0.5f, 0.6f * 0.0625f * 0.5f}},
      {"mm:in4:F", 2, {0, 0}},
      {"mm:in1", 2, {0.6f * 0.0625f * 0.5f, 0.6f * 0.0625f * 0.5f}},
      {"ch:in3", 2, {0.3f, 0.3f}},
      {"ch:nothing", 2, {0, 0}},
      {"sum:in1,in4,zz", 2, {0.5f, 0.5f}},
      {"Foo", 2, {0.4f, 0.4f}},  // the letter form: bus F
      {"Xyz", 2, {0, 0}},
      {"Master", 1, {0}},
  };
  std::vector<std::shared_ptr<AudioTap>> taps;
  // The taps are added before a single block runs, so each must hold exactly 480 frames, including
  // those whose source doesn't exist.
  for (const auto& c : cases) taps.push_back(mixer.addTap(c.source, c.channels));
  run();
  for (std::size_t i = 0; i < taps.size(); ++i) {
    SCOPED_TRACE(std::string(cases[i].source) + " " + std::to_string(cases[i].channels));
    EXPECT_EQ(taps[i]->ring.queued(), 480u);
    const std::vector<float> got = lastFrame(*taps[i]);
    ASSERT_EQ(got.size(), cases[i].frame.size());
    for (std::size_t c = 0; c < got.size(); ++c) EXPECT_NEAR(got[c], cases[i].frame[c], 1e-6) << c;
  }
}

// The ring holds 96000 frames, or 200 blocks, and 206 are mixed. A tone is used because its blocks
// can be told apart, unlike a constant level.
TEST_F(MixerTaps, FullRingKeepsTheOldestAndRemovedTapsStop) {
  config.master.testTone = 1;
  post();
  auto tap = mixer.addTap("Master", 2);
  run();
  const std::vector<float> first(mixer.output(0).l.begin(), mixer.output(0).l.end());
  run(205);
  EXPECT_EQ(tap->ring.queued(), 96000u);
  std::vector<float> frames(960);
  // Reading one block also makes room for one. If the tap were still attached, the run after
  // removeTap would fill the ring to 96000 again.
  tap->ring.read(frames.data(), 480);
  for (int i = 0; i < 480; ++i)
    ASSERT_EQ(frames[static_cast<std::size_t>(2 * i)], first[static_cast<std::size_t>(i)]);
  mixer.removeTap(tap);
  run();
  EXPECT_EQ(tap->ring.queued(), 96000u - 480);
}

// A mix-minus of an output that plays a test signal carries the signal,
// as the output itself does; the others keep their mix.
TEST_F(MixerTaps, MixMinusOfAnOutputWithATestSignalIsTheSignal) {
  bus('A').testTone = 1;
  post();
  auto toneTap = mixer.addTap("mm:in2:A", 2);
  auto busTap = mixer.addTap("BusA", 2);
  auto other = mixer.addTap("mm:in1,in2:M", 2);
  run();
  std::vector<float> tone(960), plain(960);
  toneTap->ring.read(tone.data(), 480);
  busTap->ring.read(plain.data(), 480);
  EXPECT_EQ(tone, plain);
  // Two silent taps would compare equal as well, so some level has to be present.
  EXPECT_GT(*std::max_element(tone.begin(), tone.end()), 0.05f);
  EXPECT_NEAR(lastFrame(*other)[0], 0.4f * 0.0625f * 0.5f, 1e-6);
}

// Values within rounding distance of 1 count as exactly 1, and negative ones become 0. No block
// runs between these calls, so the fade goes straight from 1 to the last value set: 0.4 at frame 0
// and 0.2 at frame 240, which is index 480 in the interleaved data.
TEST_F(MixerTaps, AutomationGain) {
  mixer.setAutomationGain("in4", 1.0000001f);
  EXPECT_EQ(mixer.automationGain("in4"), 1.0f);
  mixer.setAutomationGain("in4", 0.5f);
  EXPECT_EQ(mixer.automationGain("in4"), 0.5f);
  mixer.setAutomationGain("in4", 1.0000001f);
  EXPECT_EQ(mixer.automationGain("in4"), 1.0f);  // the entry is gone
  mixer.setAutomationGain("in4", -2);
  EXPECT_EQ(mixer.automationGain("in4"), 0.0f);
  auto tap = mixer.addTap("ch:in4", 2);
  run();
  std::vector<float> f(960);
  tap->ring.read(f.data(), 480);
  EXPECT_FLOAT_EQ(f[0], 0.4f);  // a one-block fade
  EXPECT_NEAR(f[2 * 240], 0.2f, 1e-6);
  run();
  EXPECT_EQ(lastFrame(*tap)[0], 0.0f);
}

// Source channels count from 0, so channel 4 is the one at 0.05, and it plays on both sides. An
// empty key ends the solo and resets the channel to -1, whatever number is passed. The normal mix
// returns without a ramp: frame 10 already has 0.01 + 0.5.
TEST_F(MixerTaps, ChannelSoloPutsOneSourceChannelOnTheHeadphones) {
  config = {};
  addStrip("six", {0.01f, 0.02f, 0.03f, 0.04f, 0.05f, 0.06f});
  addStrip("other", {0.5f, 0.5f});
  post();
  mixer.setChannelSolo("six", 4);
  EXPECT_EQ(mixer.channelSolo(), std::make_pair(std::string("six"), 4));
  run(2);
  EXPECT_FLOAT_EQ(mixer.headphones().l[10], 0.05f);
  EXPECT_FLOAT_EQ(mixer.headphones().r[10], 0.05f);
  mixer.setChannelSolo("", 4);
  EXPECT_EQ(mixer.channelSolo(), std::make_pair(std::string(), -1));
  run(1);
  EXPECT_NEAR(mixer.headphones().l[10], 0.51f, 1e-6);
}

// A key keeps its meter block until it is dropped. Holding on to `a` keeps the old block alive, so
// the new one can't get the same address.
TEST_F(MixerTaps, MeterBlocksByKey) {
  auto a = mixer.meters("in1");
  EXPECT_EQ(mixer.meters("in1"), a);
  EXPECT_GT(a->postL.load(), 0.0f);
  mixer.dropMeters("in1");
  auto b = mixer.meters("in1");
  EXPECT_NE(a, b);
  EXPECT_EQ(b->postL.load(), 0.0f);
  EXPECT_NE(dynamic_cast<DetailedMeters*>(b.get()), nullptr);
}

}  // namespace
}  // namespace brv::audio::test
