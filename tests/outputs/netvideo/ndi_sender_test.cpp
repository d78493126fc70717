#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <chrono>

#include "outputs/netvideo/ndi/ndi_sender.h"
#include "standin_fixture.h"
#include "standin_wire.h"

using namespace brv;

namespace {

// A stand-in receiver of one source: the first picture that arrives.
struct TestReceiver {
  // The runtime must already be loaded, as lib is used without a null check.
  explicit TestReceiver(const std::string& name) : lib(ndi::lib()) {
    ndi::recv_create_v3_t settings;
    settings.source_to_connect_to.p_ndi_name = name.c_str();
    recv = lib->recv_create_v3(&settings);
  }
  ~TestReceiver() { lib->recv_destroy(recv); }
  // Captures until a picture comes while `feed` keeps sending.
  bool picture(ndi::video_frame_v2_t& out, std::vector<std::uint8_t>& bytes, const std::function<void()>& feed) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
      // Pushing again before each wait of up to 50 ms means the result does not hang on a single
      // frame getting through.
      feed();
      ndi::video_frame_v2_t v;
      ndi::audio_frame_v3_t a;
      ndi::metadata_frame_t m;
      const auto type = lib->recv_capture_v3(recv, &v, &a, &m, 50);
      if (type == ndi::frame_type_audio) lib->recv_free_audio_v3(recv, &a);
      if (type != ndi::frame_type_video) continue;
      out = v;
      // The bytes are copied before the runtime's buffer is freed, and p_data is then cleared so
      // that a caller cannot read freed memory. Stride times height covers the packed layouts used
      // here, such as 8 * 2 = 16 bytes for the 4x2 UYVY frame.
      bytes.assign(v.p_data, v.p_data + std::size_t(v.line_stride_in_bytes) * v.yres);
      lib->recv_free_video_v2(recv, &v);
      out.p_data = nullptr;
      return true;
    }
    return false;
  }
  const ndi::Lib* lib;
  ndi::recv_instance_t recv;
};

netout::SenderPlan videoPlan(const std::string& name) {
  netout::SenderPlan plan;
  plan.id = "out0";
  plan.name = name;
  return plan;
}

}  // namespace

// Colours become c * 255 / alpha, rounded down and capped at 255. With alpha 128, 64 gives 127
// (from 127.5), 100 gives 199, and 200 would give 398 so it ends at 255. Alpha 0 and 255 leave the
// pixel alone.
TEST(NdiUnpremultiply, OnlyPartlyTransparentPixelsChange) {
  std::uint8_t px[16] = {10, 20, 30, 0, 64, 100, 128, 128, 200, 100, 50, 255, 200, 0, 0, 128};
  ndi::unpremultiply(px, 4);
  const std::uint8_t want[16] = {10, 20, 30, 0, 127, 199, 255, 128, 200, 100, 50, 255, 255, 0, 0, 128};
  EXPECT_EQ(std::vector<std::uint8_t>(px, px + 16), std::vector<std::uint8_t>(want, want + 16));
}

// Frames leave at 30000/1001 before any format is set; BGRA with straight
// alpha wanted is un-premultiplied, UYVY never; a short frame is skipped.
TEST(NdiSender, SendsWhatTheControllerPushes) {
  QTemporaryDir announcements;
  test::useStandin(announcements);
  ASSERT_TRUE(ndi::ndiAvailable(nullptr));
  std::string error;
  auto sender = ndi::makeNdiSender(videoPlan("Brivane - Output 1"), &error, nullptr);
  ASSERT_TRUE(sender && sender->ok());
  EXPECT_TRUE(sender->hasVideo());
  TestReceiver receiver(standin::hostName() + " (Brivane - Output 1)");

  auto pushUyvy = [&] {
    netout::Frame f;
    f.width = 4;
    f.height = 2;
    f.format = CaptureFormat::Uyvy;
    f.data.assign(16, 0x55);
    sender->push(f);
  };
  ndi::video_frame_v2_t v;
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(receiver.picture(v, bytes, pushUyvy));
  EXPECT_EQ(v.FourCC, ndi::kUyvy);
  EXPECT_EQ(v.frame_rate_N, 30000);
  EXPECT_EQ(v.frame_rate_D, 1001);
  EXPECT_EQ(v.line_stride_in_bytes, 8);
  EXPECT_EQ(bytes, std::vector<std::uint8_t>(16, 0x55));

  sender->setVideoFormat(25, 1, true);
  auto pushBgra = [&] {
    netout::Frame shortFrame;
    shortFrame.width = 2;
    shortFrame.height = 2;
    shortFrame.format = CaptureFormat::Bgra;
    shortFrame.data.assign(15, 1);  // one byte short: skipped
    sender->push(shortFrame);
    netout::Frame f;
    f.width = 1;
    f.height = 1;
    f.format = CaptureFormat::Bgra;
    f.data = {64, 64, 64, 128};
    sender->push(f);
  };
  // Skip pictures still queued from the first part.
  do {
    // The assertion also ends the loop on a timeout, when v would still hold the old FourCC.
    ASSERT_TRUE(receiver.picture(v, bytes, pushBgra));
  } while (v.FourCC != ndi::kBgra);
  // The short 2x2 frame is pushed first in each round, so a width of 1 shows that it was not the
  // one sent.
  EXPECT_EQ(v.xres, 1);
  EXPECT_EQ(v.frame_rate_N, 25);
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{127, 127, 127, 128}));
  // Counted once the send returns, which can be after the receiver has it.
  EXPECT_TRUE(test::waitFor([&] { return sender->stats().frames >= 2; }));
  const netout::SenderStats stats = sender->stats();
  EXPECT_EQ(stats.connections, 1);
  EXPECT_EQ(stats.mbps, -1);

  // Destroying it while its thread waits for a frame returns at once.
  const auto before = std::chrono::steady_clock::now();
  sender.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
}

TEST(NdiSender, AudioOnlyAndFailures) {
  QTemporaryDir announcements;
  test::useStandin(announcements);
  netout::SenderPlan audio = videoPlan("Brivane - Master Audio");
  audio.video = false;
  audio.audio = "Master";
  std::string error;
  auto sender = ndi::makeNdiSender(audio, &error, nullptr);
  ASSERT_TRUE(sender && sender->ok());
  EXPECT_FALSE(sender->hasVideo());
  setenv("BRV_STANDIN_NDI_SEND_FAIL", "1", 1);
  auto refused = ndi::makeNdiSender(videoPlan("Brivane - Output 2"), &error, nullptr);
  // Cleared before the assertions, since a failing ASSERT returns early and would leave the
  // variable set for later tests.
  unsetenv("BRV_STANDIN_NDI_SEND_FAIL");
  // A refused sender is still an object, not null: callers must ask ok(), and its counters read -1
  // rather than 0.
  ASSERT_TRUE(refused);
  EXPECT_FALSE(refused->ok());
  const netout::SenderStats stats = refused->stats();
  EXPECT_EQ(stats.frames, -1);
  EXPECT_EQ(stats.dropped, -1);
  EXPECT_EQ(stats.connections, -1);
}
