// Capture sources that need no sound server: channel choices, the presence
// cache and the null input.
#include <chrono>
#include <cmath>

#include "audio/capture/audio_capture.h"
#include "audio/device/audio_device_out.h"
#include "audio/device/channel_choice.h"
#include "audio/pulse/virtual_audio.h"
#include "engine/mix/audio_types.h"
#include "test_support.h"

namespace brv::test {
namespace {

// The names count inputs from 1 while the index counts from 0, so "Brivane Audio In 3" is index 2.
// The prefix must match in case, and the number must be 1 to 8 with nothing after it.
TEST(CaptureSources, VirtualInputNames) {
  const struct {
    const char* name;
    bool ok;
    int index;
  } cases[] = {{"Brivane Audio In 1", true, 0}, {"Brivane Audio In 8", true, 7},
               {"Brivane Audio In 9", false, 0}, {"Brivane Audio In 0", false, 0},
               {"Brivane Audio In 3a", false, 0}, {"Brivane Audio In ", false, 0},
               {"brivane audio in 1", false, 0}};
  for (const auto& c : cases) {
    int index = -1;
    EXPECT_EQ(vaudio::parseInputName(c.name, index), c.ok) << c.name;
    // Rejected names are checked by the return value alone, so the 0 in their table rows stands
    // for nothing.
    if (c.ok) {
      EXPECT_EQ(index, c.index) << c.name;
    }
  }
  EXPECT_EQ(vaudio::inputName(2), "Brivane Audio In 3");
}

// The choice is parsed first and its offset and mono flag then steer the copy into a 2-channel
// ring. "2" puts the second channel on both sides. "3" lies past the device's two channels and
// gives silence, while "2 + 3" lacks just its right half and repeats channel 2 there.
TEST(CaptureSources, ChannelChoices) {
  // Two frames of a 2-channel device: (1, 2), (1, 2).
  const float stereo[] = {1, 2, 1, 2};
  std::vector<float> scratch;
  struct Case {
    const char* choice;
    std::vector<float> first;  // the ring's first frame
  };
  for (const Case& c : {Case{"1 + 2", {1, 2}}, Case{"2", {2, 2}}, Case{"3", {0, 0}},
                        Case{"2 + 3", {2, 2}}, Case{"", {1, 2}}}) {
    int offset = 0;
    bool mono = false;
    parseChannelChoice(c.choice, offset, mono);
    AudioRing ring(2, 16);
    writeCaptured(stereo, 2, 2, offset, mono, false, ring, scratch);
    float out[4] = {};
    ASSERT_EQ(ring.read(out, 2), 2u) << c.choice;
    EXPECT_EQ(std::vector<float>(out, out + 2), c.first) << c.choice;
  }
  // "All" into a 4-channel ring: channels 3 and 4 stay silent.
  AudioRing four(4, 16);
  writeCaptured(stereo, 2, 2, 0, false, true, four, scratch);
  // Filled with 9 so that the zeros in channels 3 and 4 must have come out of the ring.
  float out[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  ASSERT_EQ(four.read(out, 2), 2u);
  EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{1, 2, 0, 0}));
  // A 1-channel device is doubled.
  const float mono[] = {0.5f};
  AudioRing two(2, 4);
  writeCaptured(mono, 1, 1, 0, false, false, two, scratch);
  ASSERT_EQ(two.read(out, 1), 1u);
  EXPECT_EQ(out[0], 0.5f);
  EXPECT_EQ(out[1], 0.5f);
}

TEST(CaptureSources, PresenceIsCachedForOneAndAHalfSeconds) {
  using namespace std::chrono;
  // The test moves this clock by hand, so the cache's age is exact and nothing has to sleep.
  steady_clock::time_point now{seconds(100)};
  std::vector<std::string> devices{"Mic"};
  int enumerations = 0;
  CapturePresence presence(
      [&] {
        ++enumerations;
        return devices;
      },
      [&] { return now; });
  EXPECT_TRUE(presence.present("Mic"));
  // The list changes behind the cache: "Mic" still counts as present at an age of exactly 1,500
  // ms, and the next millisecond forces a new enumeration.
  devices = {"Other"};
  now += milliseconds(1500);
  EXPECT_TRUE(presence.present("Mic"));  // not older than 1.5 s yet
  EXPECT_EQ(enumerations, 1);
  now += milliseconds(1);
  EXPECT_FALSE(presence.present("Mic"));
  EXPECT_TRUE(presence.present("Other"));
  EXPECT_EQ(enumerations, 2);
  // Names that need no device list.
  for (const char* name : {"", "default", "Default", "App Audio: Nothing", "Brivane Audio In 4"})
    EXPECT_TRUE(presence.present(name)) << name;
  EXPECT_EQ(enumerations, 2);
}

// The ring must fill to 2,400 frames, 50 ms at 48 kHz, without a device behind it. The inner scope
// destroys the capture before the ring is read.
TEST(CaptureSources, NullInputDeliversSilenceOnItsClock) {
  setAudioBackend(AudioBackend::Null);
  auto ring = std::make_shared<AudioRing>(2, 48000);
  {
    AudioCapture capture(kNullInputName, "1 + 2", ring);
    ASSERT_TRUE(capture.ok) << capture.error;
    EXPECT_TRUE(waitFor([&] { return ring->queued() >= 2400; }));
  }
  // Ones, so a sample the read did not fill would fail the silence check.
  std::vector<float> out(2400 * 2, 1.0f);
  ring->read(out.data(), 2400);
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == 0.0f; }));
  AudioCapture missing("No Such Mic", "1 + 2", ring);
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.error, "Audio device not found: No Such Mic");
}

}  // namespace
}  // namespace brv::test
