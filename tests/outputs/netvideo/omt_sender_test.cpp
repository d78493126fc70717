#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <chrono>
#include <thread>

#include "engine/audio_engine.h"
#include "engine/mix/audio_types.h"
#include "outputs/netvideo/omt/omt_sender.h"
#include "omt_fixture.h"

using namespace brv;

namespace {

// An audio engine whose taps the test fills by hand.
class TapEngine : public AudioEngine {
 public:
  void start() override {}
  void stop() override {}
  void setDevice(const std::string&, const std::string&, const std::string&) override {}
  // The tap is kept here as well, so the test can write into the same ring the sender reads.
  std::shared_ptr<AudioTap> addTap(const std::string& source, int channels) override {
    tap = std::make_shared<AudioTap>(source, channels);
    return tap;
  }
  void removeTap(const std::shared_ptr<AudioTap>& t) override { removed = t == tap; }
  std::shared_ptr<AudioTap> tap;
  bool removed = false;
};

netout::SenderPlan plan(const std::string& name) {
  netout::SenderPlan p;
  p.id = "out0";
  p.name = name;
  return p;
}

netout::Frame bgra(int w, int h, std::uint8_t colour, std::uint8_t alpha, CaptureFormat format = CaptureFormat::Bgra) {
  netout::Frame f;
  f.width = w;
  f.height = h;
  f.format = format;
  f.data.assign(std::size_t(w) * h * 4, colour);
  for (std::size_t i = 3; i < f.data.size(); i += 4) f.data[i] = alpha;
  return f;
}

class OmtSenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::useOmtStandin(announcements);
    ASSERT_NE(omt::lib(), nullptr) << omt::status().error;
  }
  QTemporaryDir announcements;
};

}  // namespace

// Pictures as the controller hands them: UYVY packed, premultiplied BGRA as
// it is (flags 6), straight alpha un-premultiplied here (flags 2), rate and
// colour space as set.
TEST_F(OmtSenderTest, Pictures) {
  std::string error;
  auto sender = omt::makeSender(plan("Brivane - Output 1"), &error, nullptr);
  ASSERT_TRUE(sender && sender->ok()) << error;
  EXPECT_TRUE(test::logHas("send " + test::omtAddress("Brivane - Output 1") + " 0"));
  test::OmtTestReceiver receiver(test::omtAddress("Brivane - Output 1"));
  omt::MediaFrame got;
  std::vector<std::uint8_t> bytes;

  netout::Frame uyvy;
  uyvy.width = 1920;
  uyvy.height = 1080;
  uyvy.format = CaptureFormat::Uyvy;
  auto pushUyvy = [&] {
    netout::Frame f = uyvy;
    f.data.assign(std::size_t(3840) * 1080, 0x80);
    sender->setVideoFormat(25, 1, false);
    sender->push(f);
  };
  ASSERT_TRUE(receiver.next(omt::kTypeVideo, got, bytes, pushUyvy));
  EXPECT_EQ(got.codec, omt::kUyvy);
  EXPECT_EQ(got.stride, 3840);
  EXPECT_EQ(got.dataLength, 3840 * 1080);
  EXPECT_EQ(got.flags, 0);
  EXPECT_EQ(got.frameRateN, 25);
  EXPECT_EQ(got.colourSpace, 709);

  struct Case {
    bool straight;
    CaptureFormat format;
    int flags;
    // The first byte expected. Un-premultiplying 64 at alpha 128 gives 127.5, cut to 127; the
    // other two cases pass 64 through unchanged.
    std::uint8_t colour;
  } cases[] = {
      {false, CaptureFormat::Bgra, 6, 64},
      {true, CaptureFormat::Bgra, 2, 127},           // 64 * 255 / 128
      {true, CaptureFormat::BgraStraight, 2, 64},   // the GPU did it already
  };
  for (const Case& c : cases) {
    auto push = [&] {
      netout::Frame f = bgra(64, 32, 64, 128, c.format);
      sender->setVideoFormat(30000, 1001, c.straight);
      sender->push(f);
    };
    bool found = false;
    // A picture pushed before the format changed can still arrive first, so up to 50 are read
    // until codec, flags and width match.
    for (int i = 0; i < 50 && !found; ++i) {
      ASSERT_TRUE(receiver.next(omt::kTypeVideo, got, bytes, push));
      found = got.codec == omt::kBgra && got.flags == c.flags && got.width == 64;
    }
    ASSERT_TRUE(found) << c.flags;
    EXPECT_EQ(got.stride, 256);
    EXPECT_EQ(bytes[0], c.colour) << int(c.format);
    EXPECT_EQ(bytes[3], 128);
  }
  // A frame shorter than its size says is not sent; figures follow.
  const netout::SenderStats first = sender->stats();
  // A rate needs two readings: the first call gives -1, the one 20 ms later a figure.
  EXPECT_EQ(first.mbps, -1);
  EXPECT_GT(first.frames, 0);
  EXPECT_EQ(first.connections, 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_GE(sender->stats().mbps, 0);
}

// Sound from the tap: nothing below 480 frames, at most 4800 a chunk,
// planar, scaled by the gain, stamped back by what still waits.
TEST_F(OmtSenderTest, Sound) {
  TapEngine engine;
  netout::SenderPlan audio = plan("Brivane - Master Audio");
  audio.video = false;
  audio.audio = "Master";
  audio.gain = 10.0f;
  std::string error;
  auto sender = omt::makeSender(audio, &error, &engine);
  ASSERT_TRUE(sender && sender->ok()) << error;
  EXPECT_FALSE(sender->hasVideo());
  ASSERT_TRUE(engine.tap);
  test::OmtTestReceiver receiver(test::omtAddress("Brivane - Master Audio"));
  const int c = engine.tap->channels;
  ASSERT_EQ(c, 2);
  std::vector<float> few(300 * 2, 0.05f);
  engine.tap->ring.write(few.data(), 300);
  omt::MediaFrame got;
  std::vector<std::uint8_t> bytes;
  // 300 frames are under the minimum of 480, so a full second passes without sound. They stay in
  // the ring and lead the next chunk.
  EXPECT_FALSE(receiver.next(omt::kTypeAudio, got, bytes, {}, 1));
  std::vector<float> many(5700 * 2);
  // Interleaved: even entries are left and positive, odd ones right and negative, so the planes
  // can be told apart.
  for (std::size_t i = 0; i < many.size(); ++i) many[i] = i % 2 ? -0.05f : 0.05f;
  engine.tap->ring.write(many.data(), 5700);  // 6000 waiting
  ASSERT_TRUE(receiver.next(omt::kTypeAudio, got, bytes));
  EXPECT_EQ(got.samplesPerChannel, 4800);
  EXPECT_EQ(got.channels, 2);
  EXPECT_EQ(got.sampleRate, 48000);
  EXPECT_EQ(got.codec, omt::kFpa1);
  EXPECT_EQ(got.dataLength, 2 * 4800 * 4);
  const auto* planar = reinterpret_cast<const float*>(bytes.data());
  EXPECT_FLOAT_EQ(planar[0], 0.5f);               // left, times ten, unclipped
  // The right plane starts at 4800 and opens with the 300 earlier samples, positive on both
  // channels, so the first negative one is at 5100.
  EXPECT_FLOAT_EQ(planar[4800 + 300], -0.5f);     // right plane
  const std::int64_t firstStamp = got.timestamp;
  ASSERT_TRUE(receiver.next(omt::kTypeAudio, got, bytes));
  // The first chunk took 4800 of the 6000 frames. Stamps count units of 100 ns, so 4800 frames at
  // 48000 Hz put the two chunks 1,000,000 apart.
  EXPECT_EQ(got.samplesPerChannel, 1200);
  EXPECT_EQ(got.timestamp, firstStamp + 4800LL * 10'000'000 / 48'000);
  // Destroying the sender gives the tap back, so the engine must outlive it.
  sender.reset();
  EXPECT_TRUE(engine.removed);
}

// A refusal by the library still gives a sender object, with ok() false and no error text, whereas
// a missing library gives null and a text. A caller has to check both.
TEST_F(OmtSenderTest, Failures) {
  setenv("BRV_STANDIN_OMT_SEND_FAIL", "1", 1);
  std::string error;
  auto refused = omt::makeSender(plan("Brivane - Output 2"), &error, nullptr);
  // Cleared before the checks, so a failed assertion cannot leave it set for later tests.
  unsetenv("BRV_STANDIN_OMT_SEND_FAIL");
  ASSERT_TRUE(refused);
  EXPECT_FALSE(refused->ok());
  EXPECT_TRUE(error.empty());
  const netout::SenderStats s = refused->stats();
  EXPECT_EQ(s.frames, -1);
  EXPECT_EQ(s.connections, -1);
  EXPECT_EQ(s.mbps, -1);
}

TEST(OmtSenderMissing, NoLibraryGivesTheLoadersText) {
  unsetenv("OMT_RUNTIME_DIR");
  omt::resetForTests();
  std::string error;
  EXPECT_EQ(omt::makeSender(plan("x"), &error, nullptr), nullptr);
  EXPECT_EQ(error, "OMT library (libomt.so) not found");
  EXPECT_FALSE(omt::omtAvailable(&error));
}

// This variant lacks the optional connection count; the sender still works and reports -1 for it.
// The bit rate stays at -1 on the second call too.
TEST(OmtSenderMinimal, NoConnectionCount) {
  QTemporaryDir announcements;
  test::useOmtStandin(announcements, "omt-minimal");
  std::string error;
  auto sender = omt::makeSender(plan("Min"), &error, nullptr);
  ASSERT_TRUE(sender && sender->ok()) << error;
  EXPECT_EQ(sender->stats().connections, -1);
  EXPECT_EQ(sender->stats().mbps, -1);
}
