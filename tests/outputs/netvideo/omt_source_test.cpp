#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <mutex>

#include "engine/mix/audio_types.h"
#include "omt_fixture.h"
#include "outputs/netvideo/omt/omt_discovery.h"
#include "outputs/netvideo/omt/omt_source.h"
#include "short_buffer.h"
#include "source_reports.h"
#include "sources/base/frame_pool.h"
#include "standin_wire.h"
#include "state/input_state.h"

using namespace brv;

namespace {

InputState omtInput(const std::string& label, const std::string& url = "", const char* quality = nullptr) {
  InputState in;
  in.key = "omt-1";
  in.type = "OMT";
  in.title = "OMT";
  if (!label.empty()) in.source.deviceLabel = label;
  if (!url.empty()) in.source.url = url;
  if (quality) in.source.omtQuality = quality;
  return in;
}

omt::MediaFrame video(std::int32_t codec, int w, int h, int stride, std::vector<std::uint8_t>& bytes, int flags = 0) {
  omt::MediaFrame f;
  f.type = omt::kTypeVideo;
  f.codec = codec;
  f.width = w;
  f.height = h;
  f.stride = stride;
  f.flags = flags;
  f.frameRateN = 30;
  f.frameRateD = 1;
  f.data = bytes.data();
  f.dataLength = int(bytes.size());
  return f;
}

class OmtSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::useOmtStandin(announcements);
    ASSERT_NE(omt::lib(), nullptr) << omt::status().error;
  }
  void TearDown() override { omt::stopDiscovery(); }
  QTemporaryDir announcements;
};

}  // namespace

// Layouts: each codec and alpha flag gives its frame format; BGRX and
// alpha-less BGRA arrive opaque; the UYVA alpha plane follows the picture.
TEST(OmtPictures, CodecsAndFlags) {
  struct Case {
    std::int32_t codec;
    int flags;
    PixFmt format;
    std::uint8_t alphaSeen;  // the fourth byte of the first pixel (BGRA) or alpha plane
  } cases[] = {
      {omt::kBgra, 6, PixFmt::BgraPremultiplied, 0x10}, {omt::kBgra, 2, PixFmt::Bgra, 0x10},
      {omt::kBgra, 0, PixFmt::Bgra, 255},              {omt::kBgrx, 0, PixFmt::Bgra, 255},
      {omt::kUyvy, 0, PixFmt::Uyvy, 0},                {omt::kUyva, 0, PixFmt::UyvyAlpha, 0x77},
  };
  for (const Case& c : cases) {
    OmtSource source(omtInput(""));
    const bool uyvy = c.codec == omt::kUyvy || c.codec == omt::kUyva;
    const int w = 64, h = 36, row = w * (uyvy ? 2 : 4), stride = row + 16;
    std::vector<std::uint8_t> bytes(std::size_t(stride) * h + (c.codec == omt::kUyva ? std::size_t(w) * h : 0), 0x10);
    if (c.codec == omt::kUyva) std::fill(bytes.begin() + std::ptrdiff_t(stride) * h, bytes.end(), 0x77);
    source.onVideo(video(c.codec, w, h, stride, bytes, c.flags));
    auto f = source.feed->current();
    ASSERT_TRUE(f && f->width == w) << c.codec << " " << c.flags;
    EXPECT_EQ(f->format, c.format) << c.codec << " " << c.flags;
    if (!uyvy) {
      EXPECT_EQ(f->data[0][3], c.alphaSeen) << c.codec << " " << c.flags;
    }
    if (c.codec == omt::kUyva) {
      EXPECT_EQ(f->data[1][w * h - 1], 0x77);
    }
    EXPECT_EQ(f->data[0][std::size_t(f->stride[0]) * (h - 1)], 0x10);  // the last row copied
    EXPECT_EQ(source.droppedFrames(), -1);
  }
}

// Bad pictures are dropped and counted, and the card stays.
TEST(OmtPictures, BadPicturesAreDropped) {
  struct Case {
    const char* what;
    std::int32_t codec;
    int stride;
    int dataLength;  // -1: the buffer's size
  } cases[] = {
      {"unknown codec", omt::fourcc('N', 'V', '1', '2'), 128, -1},
      {"stride shorter than a row", omt::kUyvy, 100, -1},
      {"stride x height past the data", omt::kUyvy, 128, 128 * 36 - 1},
      {"UYVA without its alpha plane", omt::kUyva, 128, 128 * 36},
  };
  int n = 0;
  OmtSource source(omtInput(""));
  const auto card = source.feed->current();
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bytes(128 * 36, 0x80);
    omt::MediaFrame f = video(c.codec, 64, 36, c.stride, bytes);
    if (c.dataLength >= 0) f.dataLength = c.dataLength;
    source.onVideo(f);
    EXPECT_EQ(source.droppedFrames(), ++n) << c.what;
    EXPECT_EQ(source.feed->current(), card) << c.what;
  }
  // A runtime whose data length says more than its buffer holds.
  for (const std::int32_t codec : {omt::kUyvy, omt::kUyva, omt::kBgra}) {
    test::ShortBuffer sixteen(16);
    ASSERT_TRUE(sixteen.data());
    std::vector<std::uint8_t> shape;
    omt::MediaFrame f = video(codec, 1920, 1080, 0, shape);
    f.data = sixteen.data();
    f.dataLength = 1920 * 1080 * 5;
    source.onVideo(f);
    EXPECT_EQ(source.droppedFrames(), ++n) << codec;
    EXPECT_EQ(source.feed->current(), card) << codec;
  }
  std::vector<std::uint8_t> none;
  source.onVideo(video(omt::kUyvy, 0, 36, 0, none));  // empty: ignored, not counted
  EXPECT_EQ(source.droppedFrames(), n);
}

// Colour matrix from the frame or the height; rate changes above 0.01 fps
// report; time from the stamp or the clock.
TEST(OmtPictures, MatrixTimeAndRateReports) {
  OmtSource source(omtInput(""));
  test::SourceReports reports;
  reports.attach(source);
  std::vector<std::uint8_t> hd(1280 * 2 * 720), sd(720 * 2 * 576);
  omt::MediaFrame f = video(omt::kUyvy, 1280, 720, 0, hd);
  f.frameRateN = 30000;
  f.frameRateD = 1001;
  f.timestamp = 123456780;
  source.onVideo(f);
  EXPECT_EQ(source.feed->current()->matrix, 709);
  EXPECT_EQ(source.feed->current()->timeUs, 12345678);
  f.frameRateN = 29975;
  f.frameRateD = 1000;  // 29.975: within 0.01 of 29.97
  f.timestamp = 0;
  source.onVideo(f);
  EXPECT_GT(source.feed->current()->timeUs, 12345678);
  EXPECT_EQ(reports.copy().size(), 1u);
  omt::MediaFrame g = video(omt::kUyvy, 720, 576, 0, sd);
  g.frameRateN = 25;
  source.onVideo(g);
  EXPECT_EQ(source.feed->current()->matrix, 601);
  g.colourSpace = 709;
  source.onVideo(g);
  EXPECT_EQ(source.feed->current()->matrix, 709);
  const auto list = reports.copy();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1].width, 720);
  EXPECT_DOUBLE_EQ(list[1].fps, 25);
  EXPECT_TRUE(list[1].clearError);
}

// Mono plays on both channels; six channels keep the first two; only FPA1.
TEST(OmtPictures, Sound) {
  OmtSource source(omtInput(""));
  std::shared_ptr<AudioRing> ring = source.audioRing.load();
  std::vector<float> six(6 * 480);
  for (int c = 0; c < 6; ++c) std::fill(six.begin() + c * 480, six.begin() + (c + 1) * 480, float(c + 1) / 10);
  std::vector<float> mono(480, 0.5f);
  auto frame = [](std::vector<float>& s, int channels) {
    omt::MediaFrame f;
    f.type = omt::kTypeAudio;
    f.codec = omt::kFpa1;
    f.sampleRate = 48000;
    f.channels = channels;
    f.samplesPerChannel = int(s.size()) / channels;
    f.data = s.data();
    f.dataLength = int(s.size() * 4);
    return f;
  };
  omt::MediaFrame wrong = frame(mono, 1);
  wrong.codec = omt::fourcc('F', 'L', 'T', 'P');
  source.onAudio(wrong);
  omt::MediaFrame shortData = frame(mono, 2);
  shortData.samplesPerChannel = 480;  // says two channels of 480, holds one
  source.onAudio(shortData);
  EXPECT_EQ(ring->queued(), 0u);
  source.onAudio(frame(six, 6));
  source.onAudio(frame(mono, 1));
  std::vector<float> got(960 * 2);
  ASSERT_EQ(ring->read(got.data(), 960), 960u);
  EXPECT_FLOAT_EQ(got[0], 0.1f);
  EXPECT_FLOAT_EQ(got[1], 0.2f);
  EXPECT_FLOAT_EQ(got[960 * 2 - 2], 0.5f);
  EXPECT_FLOAT_EQ(got[960 * 2 - 1], 0.5f);
}

// Through the stand-in: the input receives its source, asks the suggested
// quality at once, sends tally set early when the receiver is made and only
// changes after, passes preview, and reports network figures.
TEST_F(OmtSourceTest, ReceivesThroughTheLibrary) {
  test::OmtTestSender sender("Cam A");
  ASSERT_TRUE(sender.sender);
  const std::string address = test::omtAddress("Cam A");
  ASSERT_TRUE(test::waitFor([&] { return omtSources() == std::vector<std::string>{address}; }));

  // The stand-in's log runs over the process: this test reads what follows
  // this point (with the line break before it).
  const std::size_t from = std::max<std::size_t>(test::omtStandinLog().size(), 1) - 1;
  OmtSource source(omtInput("", address, "Medium"));  // the url when there is no label
  EXPECT_EQ(source.sourceName(), address);
  source.setTally(true, false);
  source.setPreview(true);
  source.start();
  std::vector<std::uint8_t> uyvy(1280 * 2 * 720, 0x80);
  ASSERT_TRUE(test::waitFor(
      [&] {
        sender.sendVideo(omt::kUyvy, 1280, 720, 0, uyvy);
        auto f = source.feed->current();
        return f && f->format == PixFmt::Uyvy && f->width == 1280;
      },
      20000));
  const std::string log = test::omtStandinLog().substr(from);
  EXPECT_NE(log.find("receive " + address + " 7 1 0\nquality 50\ntally 0 1\nflags 1\n"), std::string::npos) << log;
  source.setTally(true, false);  // unchanged: not sent again
  source.setTally(true, true);
  std::vector<std::string> tallies;
  const std::string all = test::omtStandinLog().substr(from);
  for (std::size_t at = 0; (at = all.find("\ntally ", at)) != std::string::npos; ++at)
    tallies.push_back(all.substr(at + 1, all.find('\n', at + 1) - at - 1));
  EXPECT_EQ(tallies, (std::vector<std::string>{"tally 0 1", "tally 1 1"}));
  // The sender hears the receiver's tally.
  EXPECT_TRUE(test::waitFor(
      [&] { return test::omtStandinLog().find("\nsender tally 1 1\n", from) != std::string::npos; },
      20000));
  Source::NetStats stats;
  ASSERT_TRUE(source.netStats(stats));
  EXPECT_GT(stats.bytes, 0);
  EXPECT_GE(stats.connectedMs, 0);
  EXPECT_EQ(source.droppedFrames(), 0);
}

TEST_F(OmtSourceTest, SettingsAndFailures) {
  EXPECT_EQ(OmtSource(omtInput("Label", "omt://url")).sourceName(), "Label");
  EXPECT_EQ(OmtSource(omtInput("x", "", "Default")).quality(), 0);
  EXPECT_EQ(OmtSource(omtInput("x", "", "medium")).quality(), 0);
  EXPECT_EQ(OmtSource(omtInput("x", "", "High")).quality(), 100);
  {
    OmtSource none(omtInput(""));
    none.start();  // no source: nothing starts, no statistics
    Source::NetStats stats;
    EXPECT_FALSE(none.netStats(stats));
  }
  setenv("BRV_STANDIN_OMT_RECV_FAIL", "1", 1);
  OmtSource refused(omtInput("HOST (Nobody)"));
  test::SourceReports reports;
  reports.attach(refused);
  refused.start();
  ASSERT_TRUE(test::waitFor([&] { return !reports.copy().empty(); }));
  unsetenv("BRV_STANDIN_OMT_RECV_FAIL");
  EXPECT_EQ(reports.copy().front().error, "Unable to create OMT receiver");
}

// A sender that goes away mid-stream leaves the input running, and it
// takes pictures again from a new sender of the same name.
TEST_F(OmtSourceTest, SenderVanishingAndComingBack) {
  const std::string address = test::omtAddress("Flaky");
  OmtSource source(omtInput(address));
  source.start();
  std::vector<std::uint8_t> uyvy(640 * 2 * 360, 0x80);
  for (int round = 0; round < 2; ++round) {
    test::OmtTestSender sender("Flaky");
    const int w = round == 0 ? 640 : 320;
    ASSERT_TRUE(test::waitFor(
        [&] {
          sender.sendVideo(omt::kUyvy, w, 360, w * 2, uyvy, 0, 30, 1, 709, w * 2 * 360);
          auto f = source.feed->current();
          return f && f->width == w;
        },
        20000))
        << round;
  }
}

// Discovery skips null entries, sorts without regard to case and empties
// when a poll finds nothing.
TEST_F(OmtSourceTest, Discovery) {
  setenv("BRV_STANDIN_OMT_NULL_ENTRY", "1", 1);
  test::OmtTestSender b("bravo"), a("Alpha"), c("Charlie");
  const std::vector<std::string> want{test::omtAddress("Alpha"), test::omtAddress("bravo"),
                                      test::omtAddress("Charlie")};
  EXPECT_TRUE(test::waitFor([&] { return omtSources() == want; })) << omtSources().size();
  setenv("BRV_STANDIN_OMT_NOTHING", "1", 1);
  EXPECT_TRUE(test::waitFor([&] { return omtSources().empty(); }));
  unsetenv("BRV_STANDIN_OMT_NOTHING");
  unsetenv("BRV_STANDIN_OMT_NULL_ENTRY");
  omt::stopDiscovery();
  EXPECT_TRUE(test::waitFor([&] { return omtSources() == want; }));  // starts again
}

// Without the optional statistics entry points: -1 dropped, no figures.
TEST(OmtSourceMinimal, NoStatistics) {
  QTemporaryDir announcements;
  test::useOmtStandin(announcements, "omt-minimal");
  ASSERT_NE(omt::lib(), nullptr) << omt::status().error;
  const omt::Lib* lib = omt::lib();
  omt::send_t sender = lib->send_create("Min", 0);
  OmtSource source(omtInput(test::omtAddress("Min")));
  source.start();
  std::vector<std::uint8_t> uyvy(320 * 2 * 180, 0x80);
  ASSERT_TRUE(test::waitFor(
      [&] {
        omt::MediaFrame f = video(omt::kUyvy, 320, 180, 0, uyvy);
        lib->send(sender, &f);
        return source.feed->current() && source.feed->current()->width == 320;
      },
      20000));
  EXPECT_EQ(source.droppedFrames(), -1);
  Source::NetStats stats;
  EXPECT_FALSE(source.netStats(stats));
  lib->send_destroy(sender);
}

// Through the stand-in, what a hostile sender declares is refused before
// it is copied or kept: sound at 1 Hz leaves the input's sound untouched,
// an 8192x8192 picture is dropped and counted while the last picture stays,
// and the pooled pictures the input took are given back when it goes.
TEST_F(OmtSourceTest, RefusesWhatASenderDeclaresPastItsLimitsAndGivesBackItsPictures) {
  test::WarningLog warnings;
  const std::string address = test::omtAddress("Hostile");
  const int listener = standin::listenAt("brv-test-omt-hostile");
  ASSERT_GE(listener, 0);
  standin::announce(".omt-source", {address, "", "brv-test-omt-hostile", int(getpid())});
  {
    OmtSource source(omtInput(address));
    source.start();
    const int peer = accept(listener, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    // The sender's messages, written whole however long the input takes.
    const auto picture = [peer](int w, int h, const std::vector<std::uint8_t>& bytes) {
      standin::MsgHeader m;
      m.type = standin::MsgVideo;
      m.v[0] = w, m.v[1] = h, m.v[2] = omt::kUyvy, m.v[3] = 30, m.v[4] = 1, m.v[7] = 709;
      m.bytes = std::uint32_t(bytes.size());
      return standin::sendMsg(peer, m, bytes.data());
    };
    const auto sound = [peer](int rate, const std::vector<float>& planar) {
      standin::MsgHeader m;
      m.type = standin::MsgAudio;
      m.v[0] = rate, m.v[1] = 2, m.v[2] = int(planar.size() / 2), m.v[3] = omt::kFpa1;
      m.bytes = std::uint32_t(planar.size() * 4);
      return standin::sendMsg(peer, m, planar.data());
    };
    ASSERT_TRUE(picture(1920, 1080, std::vector<std::uint8_t>(1920 * 2 * 1080, 0x80)));
    ASSERT_TRUE(test::waitFor(
        [&] { return source.feed->current() && source.feed->current()->width == 1920; }, 20000));
    std::shared_ptr<AudioRing> ring = source.audioRing.load();
    ASSERT_TRUE(sound(1, std::vector<float>(6000, 0.5f)));  // 3,000 samples a channel at 1 Hz
    ASSERT_TRUE(sound(48000, std::vector<float>(960, 0.25f)));
    ASSERT_TRUE(test::waitFor([&] { return ring->queued() >= 480; }));
    EXPECT_EQ(ring->queued(), 480u);
    EXPECT_EQ(warnings.count("drops sound: sample rate 1"), 1);

    const auto shown = source.feed->current();
    const std::int64_t dropped = source.droppedFrames();
    ASSERT_TRUE(picture(8192, 8192, std::vector<std::uint8_t>(std::size_t(8192) * 8192 * 2)));
    ASSERT_TRUE(test::waitFor([&] { return source.droppedFrames() > dropped; }));
    EXPECT_EQ(source.feed->current(), shown);
    // The next picture is shown once the refusal was logged.
    ASSERT_TRUE(picture(1280, 720, std::vector<std::uint8_t>(1280 * 2 * 720, 0x80)));
    ASSERT_TRUE(test::waitFor([&] { return source.feed->current()->width == 1280; }));
    EXPECT_EQ(warnings.count("larger than 7680x4320"), 1);
    close(peer);
  }
  close(listener);
  EXPECT_EQ(FramePool::shared().pooledBytes(), 0u);
}
