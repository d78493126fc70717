// Playback devices on the null output: channel choices, names, the queue
// bounds, and the mixer's device map.
#include <cmath>

#include "audio/device/channel_choice.h"
#include "mixer_fixture.h"

namespace brv::audio::test {
namespace {

// The first number less one is the offset, and a number without a plus sign means mono. The second
// number has no effect: "5 + 8" gives offset 4, like "5 + 6". "0" stays at offset 0.
TEST(ChannelSpec, Table) {
  const struct {
    const char* choice;
    int offset;
    bool mono;
  } cases[] = {{"1 + 2", 0, false}, {"3 + 4", 2, false}, {"5 + 8", 4, false},
               {"3", 2, true},      {"0", 0, true},      {"1", 0, true},
               {"All", 0, false},   {"", 0, false},      {"Out 7+8", 6, false}};
  for (const auto& c : cases) {
    int offset = -1;
    // Both start at wrong values, so the parser has to set them for every choice, the empty one
    // included.
    bool mono = !c.mono;
    parseChannelChoice(c.choice, offset, mono);
    EXPECT_EQ(offset, c.offset) << c.choice;
    EXPECT_EQ(mono, c.mono) << c.choice;
  }
}

class Devices : public MixerTest {};

// A device that cannot be opened reports through ok and error, and the object stays usable:
// writing to it does nothing.
TEST_F(Devices, NamesAndFailures) {
  for (const char* name : {"", "default", "Default", kNullOutputName}) {
    AudioDeviceOut d(name, "", nullptr);
    EXPECT_TRUE(d.ok) << name;
    EXPECT_EQ(d.error, "") << name;
  }
  AudioDeviceOut missing("null output", "", nullptr);
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.error, "Audio device not found: null output");
  const float frame[2] = {1, 1};
  missing.write(frame, 1);  // ignored
  const auto list = listPlaybackDevices();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].name, kNullOutputName);
}

// The device gets as many channels as the choice needs: four for "3 + 4", two for "2".
TEST_F(Devices, ChannelOffsetMonoUnderrunsAndLatencyBound) {
  std::vector<float> stereo(2 * 4800);
  for (std::size_t i = 0; i < 4800; ++i) {
    stereo[2 * i] = 0.5f;
    stereo[2 * i + 1] = 0.25f;
  }
  AudioDeviceOut pair("default", "3 + 4", nullptr);
  ASSERT_EQ(pair.deviceChannels(), 4);
  pair.write(stereo.data(), 4800);
  std::vector<float> out(240 * 4);
  pair.pump(out.data(), 240);
  EXPECT_EQ(out[0], 0.0f);
  EXPECT_EQ(out[1], 0.0f);
  EXPECT_EQ(out[2], 0.5f);
  EXPECT_EQ(out[3], 0.25f);
  EXPECT_EQ(pair.underruns.load(), 0);
  // 4,800 queued: the oldest go down to 1,440, then 240 are played.
  std::vector<float> drain(4 * 2000);
  // 1,440 less the 240 played leaves 1,200, so this call empties the queue exactly. The next is
  // the first to find too little.
  pair.pump(drain.data(), 1200);
  EXPECT_EQ(pair.underruns.load(), 0);
  pair.pump(drain.data(), 240);
  EXPECT_EQ(pair.underruns.load(), 1);

  AudioDeviceOut mono("default", "2", nullptr);
  ASSERT_EQ(mono.deviceChannels(), 2);
  mono.write(stereo.data(), 10);
  std::vector<float> m(2 * 240);
  mono.pump(m.data(), 240);
  EXPECT_EQ(m[0], 0.0f);
  // Mono plays the mean of both sides, (0.5 + 0.25) / 2 = 0.375, on the chosen channel alone.
  EXPECT_FLOAT_EQ(m[1], 0.375f);
  EXPECT_EQ(m[2 * 10 + 1], 0.0f);  // what was not queued is silence
  // The count goes up once for the call, not once for each of the 230 missing frames.
  EXPECT_EQ(mono.underruns.load(), 1);
}

TEST_F(Devices, SetDeviceOpensReplacesAndCloses) {
  EXPECT_TRUE(mixer.stats().devices.empty());
  mixer.setDevice("A", "default", "");
  mixer.setDevice("master", "default", "1 + 2");
  EXPECT_EQ(mixer.stats().devices.size(), 2u);
  mixer.setDevice("A", "None", "");
  EXPECT_EQ(mixer.stats().devices.count("A"), 0u);
  // A device that fails to open leaves no entry, and the one it was to replace is gone too.
  mixer.setDevice("master", "No such device", "");
  EXPECT_TRUE(mixer.stats().devices.empty());
}

TEST_F(Devices, MixerThreadRunsOnTheBlockClock) {
  mixer.setDevice("master", "default", "");
  addStrip("in", {0.5f, 0.5f});
  post();
  mixer.start();
  mixer.start();  // already running
  const auto t0 = std::chrono::steady_clock::now();
  // The time limit turns a thread that never runs into a failed check instead of an endless wait.
  while (mixer.stats().blocks < 5 &&
         std::chrono::steady_clock::now() - t0 < std::chrono::seconds(5))
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_GE(mixer.stats().blocks, 5);
  mixer.stop();
  EXPECT_TRUE(mixer.stats().devices.empty());  // stop closes the devices
  // Read after stop(), so an unchanged count shows that no further block was mixed.
  const auto blocks = mixer.stats().blocks;
  mixer.stop();
  EXPECT_EQ(mixer.stats().blocks, blocks);
}

}  // namespace
}  // namespace brv::audio::test
