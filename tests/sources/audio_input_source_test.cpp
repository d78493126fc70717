// The audio input source on scripted capture devices: the device name and
// channel choice, "All" channel counts, unplugging and plugging back, and the
// denied-microphone report.
#include <gtest/gtest.h>

#include <QTimer>

#include "capture_fakes.h"
#include "audio/device/audio_device_out.h"
#include "engine/mix/audio_types.h"
#include "sources/capture/audio_input_source.h"
#include "sources_test_support.h"
#include "test_support.h"

namespace brv {
namespace {

// Each case builds a source with make(), starts it and compares what the scripted back end saw
// (opens, rings, running) with what the source reported into infos. Plugging and unplugging is
// done by changing audio->list and calling watchDevice() by hand, so no case waits for the timer.
// The back end and the permission provider are set globally, so they have to be in place before
// start() and are taken out again afterwards. The last test stands outside the fixture and sets
// the same globals itself to run on the audio layer's null devices.
class AudioInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    capture::setAudioInputBackend(audio);
    capture::setPermissionProvider(nullptr);
    capture::resetAccessNotices();
  }
  void TearDown() override {
    capture::setAudioInputBackend(nullptr);
    capture::setPermissionProvider(nullptr);
  }
  // The edit runs before the source is built, because the settings are handed over in the
  // constructor. The source comes back unstarted, and its callback holds the fixture's this
  // pointer, so it must not outlive the test.
  std::unique_ptr<AudioInputSource> make(const std::function<void(InputSource&)>& edit = {}) {
    InputState in = test::inputOfType("AudioInput", "mic");
    if (edit) edit(in.source);
    auto s = std::make_unique<AudioInputSource>(in);
    s->onInfo = [this](const SourceInfo& info) { infos.push_back(info); };
    return s;
  }
  std::shared_ptr<test::FakeAudioBackend> audio = std::make_shared<test::FakeAudioBackend>();
  // The reports in order of arrival; back() is the latest one.
  std::vector<SourceInfo> infos;
};

TEST_F(AudioInputTest, DefaultsAndChannelOffset) {
  auto s = make();
  // A ring exists before start(), so a reader that loads it early does not get null.
  const std::shared_ptr<AudioRing> initial = s->audioRing.load();
  ASSERT_TRUE(initial);
  EXPECT_EQ(initial->channels(), 2);
  s->start();
  // With nothing chosen, the device is "default" and the channels are the first pair, counted from
  // 1.
  EXPECT_EQ(audio->opens.back(), std::make_pair(std::string("default"), std::string("1 + 2")));
  EXPECT_EQ(s->audioRing.load(), initial);  // the two-channel ring stays
  ASSERT_FALSE(infos.empty());
  // The reported size is 16 by 9 although the frame is 64 pixels wide, so the one cannot be used
  // in place of the other.
  EXPECT_EQ(infos.back().width, 16);
  EXPECT_EQ(infos.back().height, 9);
  EXPECT_TRUE(infos.back().hasAudio.value_or(false));
  EXPECT_EQ(infos.back().audioChannels.value_or(0), 2);
  EXPECT_TRUE(infos.back().clearError);
  const auto frame = s->feed->current();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->width, 64);
  EXPECT_EQ(test::currentPixel(*s, 1, 1), (std::array<int, 4>{0x14, 0x18, 0x1D, 255}));
  // The device check is due every 2000 ms; the other cases call watchDevice() directly instead.
  EXPECT_EQ(s->watchTimer()->interval(), 2000);

  auto offset = make([](InputSource& src) {
    // The offset counts from 0 and the channel names from 1, so an offset of 2 selects "3 + 4".
    src.audioChannelOffset = 2;
    src.audioDeviceId = "hw:1";
  });
  EXPECT_EQ(offset->channelSpec(), "3 + 4");
  EXPECT_EQ(offset->deviceName(), "hw:1");
  auto labelled = make([](InputSource& src) {
    src.audioDeviceId = "hw:1";
    // A label wins over the id as the device name; the id is used when there is no label, as in
    // the case above.
    src.audioDeviceLabel = "Desk Mic";
    src.audioChannels = "2";
  });
  EXPECT_EQ(labelled->channelSpec(), "2");
  EXPECT_EQ(labelled->deviceName(), "Desk Mic");
}

TEST_F(AudioInputTest, AllChannelsSizeTheRing) {
  struct Case {
    int device;
    int ring;
  };
  // "All" takes the device's own channel count, held between 1 and 64: 8 stays 8, 0 becomes 1 and
  // 128 becomes 64.
  for (const Case c : {Case{8, 8}, Case{0, 1}, Case{128, 64}}) {
    // The second device is the default one and has 4 channels, so a lookup that ignored the label
    // would give the wrong ring.
    audio->list = {{"Interface", c.device, false}, {"Other", 4, true}};
    infos.clear();
    auto s = make([](InputSource& src) {
      src.audioDeviceLabel = "Interface";
      src.audioChannels = "All";
    });
    s->start();
    const auto ring = s->audioRing.load();
    EXPECT_EQ(ring->channels(), c.ring);
    EXPECT_EQ(ring->capacity(), 96000u + 1);  // one slot always stays free
    EXPECT_EQ(infos.back().audioChannels.value_or(0), c.ring);
    // The back end must write into the very ring that the source publishes, or readers would hear
    // nothing.
    EXPECT_EQ(audio->rings.back(), ring);
  }
  // The default device counts for "default".
  audio->list = {{"Interface", 8, false}, {"Other", 4, true}};
  // No label is set here, so the count comes from the entry flagged as default, "Other" with its 4
  // channels.
  auto s = make([](InputSource& src) { src.audioChannels = "All"; });
  s->start();
  EXPECT_EQ(s->audioRing.load()->channels(), 4);
}

TEST_F(AudioInputTest, UnplugAndReplug) {
  audio->list = {{"USB Mic", 6, false}};
  auto s = make([](InputSource& src) {
    src.audioDeviceLabel = "USB Mic";
    src.audioChannels = "All";
  });
  s->start();
  EXPECT_TRUE(s->capturing());
  EXPECT_EQ(s->audioRing.load()->channels(), 6);
  // An empty list stands for the pulled plug; the source notices it only at the next
  // watchDevice().
  audio->list.clear();
  s->watchDevice();
  EXPECT_TRUE(s->offline());
  EXPECT_FALSE(s->capturing());
  EXPECT_EQ(audio->running, 0);
  EXPECT_EQ(infos.back().error.value_or(""), "Audio device disconnected: USB Mic");
  // While the device is away, the 6-channel ring gives way to a two-channel one, so a reader has
  // to load the ring again and not keep the old pointer.
  EXPECT_EQ(s->audioRing.load()->channels(), 2);
  s->watchDevice();  // no second report while offline
  EXPECT_EQ(infos.back().error.value_or(""), "Audio device disconnected: USB Mic");
  const std::size_t reports = infos.size();
  s->watchDevice();
  // The count is compared because a repeated report would carry the same text and pass the check
  // above.
  EXPECT_EQ(infos.size(), reports);

  audio->list = {{"USB Mic", 6, false}};
  // The same check that found the loss also reopens the device once its name is back in the list,
  // clears the error and sizes the ring for 6 channels again.
  s->watchDevice();
  EXPECT_FALSE(s->offline());
  EXPECT_TRUE(s->capturing());
  EXPECT_TRUE(infos.back().clearError);
  EXPECT_EQ(s->audioRing.load()->channels(), 6);
}

TEST_F(AudioInputTest, FailedOpenOfAPresentDeviceIsNotRetried) {
  audio->list = {{"USB Mic", 2, false}};
  // The device stays in the list and only opening it fails. Offline means missing from the list,
  // so this source is not offline, and watchDevice() leaves it alone although nothing is being
  // captured.
  audio->failOpen = true;
  auto s = make([](InputSource& src) { src.audioDeviceLabel = "USB Mic"; });
  s->start();
  EXPECT_EQ(infos.back().error.value_or(""), "Cannot open the device");
  EXPECT_FALSE(s->offline());
  const std::size_t opens = audio->opens.size();
  s->watchDevice();
  EXPECT_EQ(audio->opens.size(), opens);
}

TEST_F(AudioInputTest, DeniedMicrophoneReportsTheCardSize) {
  auto perms = std::make_shared<test::FakePermissions>();
  capture::setPermissionProvider(perms);
  auto s = make();
  s->start();
  ASSERT_FALSE(infos.empty());
  EXPECT_EQ(infos.back().error.value_or(""),
            "Microphone access denied (System Settings \u25B8 Privacy & Security \u25B8 "
            "Microphone)");
  // The size and the audio flag come with the error too, so the input has its shape before any
  // sound arrives.
  EXPECT_EQ(infos.back().width, 16);
  EXPECT_TRUE(infos.back().hasAudio.value_or(false));
  // The permission is checked before the back end is asked to open anything.
  EXPECT_TRUE(audio->opens.empty());
  perms->status = capture::PermissionStatus::Granted;
  // The poll sees the new status and opens the device by itself, without a second start().
  s->gate().poll();
  EXPECT_EQ(audio->opens.size(), 1u);
}

// The source on the audio layer's own devices: the null back end's input
// records silence into the source's ring; a device that is not there is
// reported by the layer and stays offline without further reports.
TEST(AudioInputOnTheNullBackEnd, RecordsTheNullInputAndReportsAMissingDevice) {
  setAudioBackend(AudioBackend::Null);
  // No scripted back end here: null sends the source to the audio layer, which was just switched
  // to its null devices.
  capture::setAudioInputBackend(nullptr);
  capture::setPermissionProvider(nullptr);
  // Declared before the source, so it is destroyed after it; the callback holds a reference to
  // this list.
  std::vector<SourceInfo> infos;
  InputState in = test::inputOfType("AudioInput", "mic");
  in.source.audioChannels = "All";
  AudioInputSource source(in);
  source.onInfo = [&](const SourceInfo& info) { infos.push_back(info); };
  source.start();
  ASSERT_TRUE(source.capturing());
  ASSERT_FALSE(infos.empty());
  EXPECT_TRUE(infos.back().clearError);
  EXPECT_EQ(infos.back().audioChannels.value_or(0), 2);
  const std::shared_ptr<AudioRing> ring = source.audioRing.load();
  // The samples arrive over time from the running device, so the test waits for 2400 queued frames
  // instead of checking at once.
  EXPECT_TRUE(test::waitFor([&] { return ring->queued() >= 2400; }));
  source.watchDevice();  // "default" is always present
  EXPECT_TRUE(source.capturing());

  InputState gone = test::inputOfType("AudioInput", "gone");
  gone.source.audioDeviceLabel = "Desk Mic";
  AudioInputSource missing(gone);
  std::vector<SourceInfo> reports;
  missing.onInfo = [&](const SourceInfo& info) { reports.push_back(info); };
  missing.start();
  ASSERT_EQ(reports.size(), 1u);
  // A device that is missing at the start is "not found", while one lost during capture is
  // "disconnected". Both leave the source offline, where further checks add no report as long as
  // the device stays away.
  EXPECT_EQ(reports.back().error.value_or(""), "Audio device not found: Desk Mic");
  EXPECT_TRUE(missing.offline());
  missing.watchDevice();
  EXPECT_EQ(reports.size(), 1u);
}

}  // namespace
}  // namespace brv
