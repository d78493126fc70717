#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <mutex>
#include <thread>

#include "engine/mix/audio_types.h"
#include "outputs/netvideo/ndi/ndi_discovery.h"
#include "outputs/netvideo/ndi/ndi_source.h"
#include "standin_fixture.h"
#include "standin_wire.h"
#include "state/input_state.h"

using namespace brv;

namespace {

InputState ndiInput(const std::string& sourceName) {
  InputState in;
  in.key = "ndi-1";
  in.type = "NDI";
  in.title = "NDI";
  if (!sourceName.empty()) in.source.deviceLabel = sourceName;
  return in;
}

// Collects the reports a source makes from its receive thread.
struct Reports {
  std::mutex mutex;
  std::vector<SourceInfo> list;
  void attach(Source& s) {
    s.onInfo = [this](const SourceInfo& info) {
      std::lock_guard lock(mutex);
      list.push_back(info);
    };
  }
  std::vector<SourceInfo> copy() {
    std::lock_guard lock(mutex);
    return list;
  }
};

// Sends until the source shows a picture of this width (or time runs out).
bool sendUntilShown(test::TestSender& sender, NdiSource& source, int w, int h) {
  std::vector<std::uint8_t> uyvy(std::size_t(w) * 2 * h, 0x80);
  return test::waitFor(
      [&] {
        sender.sendVideo(ndi::kUyvy, w, h, w * 2, uyvy);
        auto f = source.feed->current();
        return f && f->format == PixFmt::Uyvy && f->width == w;
      },
      20000);
}

class NdiSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::useStandin(announcements);
    ASSERT_NE(ndi::lib(), nullptr) << ndi::status().error;
  }
  std::string fullName(const std::string& name) { return standin::hostName() + " (" + name + ")"; }
  QTemporaryDir announcements;
};

}  // namespace

// Discovery lists the sender with its address; the input shows its
// pictures without a copy, reports size, rate and sound, and resamples
// mono 44.1 kHz sound to both channels at 48 kHz.
TEST_F(NdiSourceTest, ReceivesPicturesAndSound) {
  test::TestSender sender("Cam A");
  ASSERT_TRUE(sender.sender);
  const std::string name = fullName("Cam A");
  ASSERT_TRUE(test::waitFor([&] { return ndiSources() == std::vector<std::string>{name}; }));
  EXPECT_EQ(ndi::urlOf(name), "127.0.0.1:5961");
  EXPECT_EQ(ndi::urlOf(standin::hostName() + " (cam a)"), "");  // exact names only

  NdiSource source(ndiInput(name));
  Reports reports;
  reports.attach(source);
  source.start();
  ASSERT_TRUE(sendUntilShown(sender, source, 1280, 720));
  auto frame = source.feed->current();
  EXPECT_EQ(frame->matrix, 709);
  EXPECT_FALSE(frame->fullRange);
  EXPECT_GT(frame->timeUs, 0);
  EXPECT_TRUE(source.sendMetadata("<ntk_ptz_home/>"));
  EXPECT_NE(test::standinLog().find("metadata <ntk_ptz_home/>\n"), std::string::npos);

  std::vector<float> mono(441, 0.25f);
  std::shared_ptr<AudioRing> ring = source.audioRing.load();
  ASSERT_TRUE(test::waitFor(
      [&] {
        sender.sendAudio(44100, 1, mono);
        return ring->queued() >= 400;
      },
      20000));
  std::vector<float> got(800);
  ASSERT_EQ(ring->read(got.data(), 400), 400u);
  for (int i = 0; i < 400; ++i) {
    EXPECT_FLOAT_EQ(got[std::size_t(i) * 2], 0.25f) << i;
    EXPECT_FLOAT_EQ(got[std::size_t(i) * 2 + 1], 0.25f) << i;
  }
  ASSERT_TRUE(test::waitFor([&] {
    for (const SourceInfo& i : reports.copy())
      if (i.hasAudio == true) return true;
    return false;
  }));
  const auto list = reports.copy();
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(list.front().width, 1280);
  EXPECT_NEAR(list.front().fps, 29.97, 0.01);
  EXPECT_EQ(list.front().interlaced, false);
  EXPECT_TRUE(list.front().clearError);
}

// Tally set before the receiver exists goes out when it is made; the same
// tally twice goes out once; camera speeds are clamped to 0.05..1.
TEST_F(NdiSourceTest, TallyAndCameraCommands) {
  test::TestSender sender("Cam B");
  NdiSource source(ndiInput(fullName("Cam B")));
  EXPECT_FALSE(source.ptz("PTZMoveUp", 1));  // no receiver yet
  source.setTally(true, false);
  source.start();
  source.setTally(true, false);
  source.setTally(false, true);
  EXPECT_TRUE(source.ptz("PTZMoveUp", 5));
  EXPECT_TRUE(source.ptz("PTZMoveLeft", 0.01));
  EXPECT_TRUE(source.ptz("PTZZoomOut", 0.5));
  EXPECT_TRUE(source.ptz("PTZHome", 0.5));
  EXPECT_FALSE(source.ptz("PTZRecallPreset", 0.5));
  const std::string log = test::standinLog();
  EXPECT_NE(log.find("tally 10\ntally 01\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("tally 10\ntally 10"), std::string::npos) << log;
  EXPECT_NE(log.find("ptz pan_tilt_speed 0.00 1.00\nptz pan_tilt_speed 0.05 0.00\nptz zoom_speed -0.50 0.00\n"
                     "ptz pan_tilt 0.00 0.00\nptz zoom 0.00 0.00\n"),
            std::string::npos)
      << log;
}

// No name: the card says so and no receiver is made; audio only asks for
// the audio-only bandwidth.
TEST_F(NdiSourceTest, CardsAndBandwidths) {
  {
    NdiSource none(ndiInput(""));
    none.start();
    EXPECT_TRUE(none.feed->current());
    EXPECT_FALSE(none.ptz("PTZMoveUp", 1));
  }
  InputState audioOnly = ndiInput(fullName("Mic"));
  audioOnly.source.ndiAudioOnly = true;
  NdiSource a(audioOnly);
  a.start();
  InputState low = ndiInput(fullName("Low"));
  low.source.ndiLowBandwidth = true;
  NdiSource l(low);
  l.start();
  const std::string log = test::standinLog();
  EXPECT_EQ(log.find("recv  "), std::string::npos);
  EXPECT_NE(log.find("recv " + fullName("Mic") + " bandwidth 10\n"), std::string::npos) << log;
  EXPECT_NE(log.find("recv " + fullName("Low") + " bandwidth 0\n"), std::string::npos) << log;
}

// A picture the program cannot show is dropped, counted and logged once.
TEST_F(NdiSourceTest, BadPicturesAreCountedAndLoggedOnce) {
  test::WarningLog warnings;
  NdiSource source(ndiInput(fullName("Odd")));
  auto card = source.feed->current();
  std::vector<std::uint8_t> bytes(64 * 64 * 4);
  ndi::video_frame_v2_t f;
  f.xres = 16;
  f.yres = 16;
  f.p_data = bytes.data();
  f.FourCC = ndi::fourcc('V', '2', '1', '0');
  f.line_stride_in_bytes = 64;
  source.onVideo(f);
  f.FourCC = ndi::kBgra;
  f.line_stride_in_bytes = 63;  // shorter than a row
  source.onVideo(f);
  EXPECT_EQ(source.droppedFrames(), 2);
  EXPECT_EQ(warnings.count("drops pictures"), 1);
  EXPECT_EQ(source.feed->current(), card);
}

// Capture errors and a sender that vanishes in the middle of a picture
// leave the input running; a later sender under the name is shown.
TEST_F(NdiSourceTest, SurvivesCaptureErrorsAndAVanishingSender) {
  setenv("BRV_STANDIN_NDI_CAPTURE_ERRORS", "3", 1);
  const std::string name = fullName("Flaky");
  const int listener = standin::listenAt("brv-test-flaky");
  ASSERT_GE(listener, 0);
  standin::announce(".ndi-source", {name, "", "brv-test-flaky", int(getpid())});
  NdiSource source(ndiInput(name));
  source.start();
  const int peer = accept(listener, nullptr, nullptr);
  ASSERT_GE(peer, 0);
  standin::MsgHeader h;
  h.type = standin::MsgVideo;
  h.v[0] = 64, h.v[1] = 36, h.v[2] = int(ndi::kUyvy), h.v[6] = 128;
  h.bytes = 64 * 36 * 2;
  ASSERT_TRUE(standin::writeAll(peer, &h, sizeof h));
  ASSERT_TRUE(standin::writeAll(peer, "half a picture", 14));
  close(peer);
  close(listener);
  QFile::remove(announcements.path() + "/brv-test-flaky.ndi-source");
  test::TestSender sender("Flaky");
  EXPECT_TRUE(sendUntilShown(sender, source, 64, 36));
  unsetenv("BRV_STANDIN_NDI_CAPTURE_ERRORS");
}

// Frames still in use keep the receiver and the runtime's buffer after the
// input is gone; releasing the last one frees it once.
TEST_F(NdiSourceTest, FramesOutliveTheirInput) {
  test::TestSender sender("Held");
  std::shared_ptr<const VideoFrame> held;
  {
    NdiSource source(ndiInput(fullName("Held")));
    source.start();
    ASSERT_TRUE(sendUntilShown(sender, source, 64, 36));
    held = source.feed->current();
  }
  EXPECT_EQ(held->data[0][0], 0x80);
  EXPECT_EQ(held->data[0][64 * 2 * 36 - 1], 0x80);
  held.reset();
}

// What a hostile sender declares is refused before it is shown or kept: a
// 1080p UYVY header carrying 16 bytes never reaches the input (the stream
// stays in step, so the sender's next picture is shown), an 8192x8192
// picture is dropped and counted while the last picture stays, and a sound
// block at 1 Hz leaves the input's sound untouched.
TEST_F(NdiSourceTest, RefusesWhatASenderDeclaresPastItsLimits) {
  test::WarningLog warnings;
  const std::string name = fullName("Hostile");
  const int listener = standin::listenAt("brv-test-hostile");
  ASSERT_GE(listener, 0);
  standin::announce(".ndi-source", {name, "", "brv-test-hostile", int(getpid())});
  NdiSource source(ndiInput(name));
  source.start();
  const int peer = accept(listener, nullptr, nullptr);
  ASSERT_GE(peer, 0);
  const auto card = source.feed->current();
  standin::MsgHeader h;
  h.type = standin::MsgVideo;
  h.v[0] = 1920, h.v[1] = 1080, h.v[2] = int(ndi::kUyvy), h.v[6] = 3840;
  h.bytes = 16;
  ASSERT_TRUE(standin::sendMsg(peer, h, "sixteen bytes..."));
  std::vector<std::uint8_t> small(64 * 2 * 36, 0x80);
  h.v[0] = 64, h.v[1] = 36, h.v[6] = 128;
  h.bytes = std::uint32_t(small.size());
  ASSERT_TRUE(standin::sendMsg(peer, h, small.data()));
  ASSERT_TRUE(test::waitFor([&] { return source.feed->current() != card; }));
  EXPECT_EQ(source.feed->current()->width, 64);
  EXPECT_EQ(source.droppedFrames(), 0);  // the runtime never handed the short one on
  const auto shown = source.feed->current();
  std::vector<std::uint8_t> huge(std::size_t(8192) * 2 * 8192, 0x80);
  h.v[0] = 8192, h.v[1] = 8192, h.v[6] = 8192 * 2;
  h.bytes = std::uint32_t(huge.size());
  ASSERT_TRUE(standin::sendMsg(peer, h, huge.data()));
  ASSERT_TRUE(test::waitFor([&] { return source.droppedFrames() == 1; }));
  EXPECT_EQ(source.feed->current(), shown);
  // The next picture is shown once the refusal was logged.
  h.v[0] = 96, h.v[1] = 54, h.v[6] = 192;
  h.bytes = 96 * 2 * 54;
  ASSERT_TRUE(standin::sendMsg(peer, h, huge.data()));
  ASSERT_TRUE(test::waitFor([&] { return source.feed->current()->width == 96; }));
  EXPECT_EQ(warnings.count("larger than 7680x4320"), 1);
  close(peer);
  close(listener);
  QFile::remove(announcements.path() + "/brv-test-hostile.ndi-source");

  test::TestSender sender("Hostile");
  ASSERT_TRUE(sendUntilShown(sender, source, 320, 180));
  std::shared_ptr<AudioRing> ring = source.audioRing.load();
  sender.sendAudio(1, 2, std::vector<float>(6000, 0.5f));  // 3,000 samples a channel at 1 Hz
  sender.sendAudio(48000, 2, std::vector<float>(960, 0.25f));
  ASSERT_TRUE(test::waitFor([&] { return ring->queued() >= 480; }));
  EXPECT_EQ(ring->queued(), 480u);
  EXPECT_EQ(warnings.count("drops sound: sample rate 1"), 1);
}
