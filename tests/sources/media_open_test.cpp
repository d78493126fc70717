// Opening real files made by the CLI: what the source reports, the first
// picture, seeking, the end, and the addresses it refuses.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/cpu.h>
}

#include "engine/mix/audio_types.h"
#include "media_test_support.h"
#include "sources/media/media_address.h"
#include "sources/media/media_source.h"
#include "sources/media/video_decoder.h"
#include "sources_test_support.h"

namespace brv {
namespace {

std::string clipFixture() {
  return test::mediaFixture("clip.mp4", {"-f", "lavfi", "-i", "testsrc2=s=320x180:r=25", "-f", "lavfi", "-i",
                                         "sine=f=1000", "-t", "1", "-pix_fmt", "yuv420p", "-shortest"});
}

std::unique_ptr<MediaSource> openSource(const std::string& url, test::InfoLog& log) {
  MediaOptions options;
  options.url = url;
  auto source = std::make_unique<MediaSource>(test::inputOfType("Video"), options);
  log.attach(*source);
  source->start();
  return source;
}

TEST(MediaOpen, ReportsTheMediaAndShowsTheFirstPicture) {
  if (!test::haveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
  test::InfoLog log;
  auto source = openSource(clipFixture(), log);
  auto info = log.opened();
  ASSERT_TRUE(info);
  EXPECT_EQ(info->width, 320);
  EXPECT_EQ(info->height, 180);
  EXPECT_NEAR(info->fps, 25, 0.01);
  EXPECT_NEAR(*info->duration, 1000, 60);
  EXPECT_EQ(info->audioChannels, 2);
  ASSERT_TRUE(test::eventually([&] { return source->videoQueued() > 0; }));
  InputState input = test::inputOfType("Video");
  source->update(0, input);
  auto frame = source->feed->current();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->format, PixFmt::I420);
  EXPECT_EQ(frame->width, 320);
  EXPECT_NE(source->decoderText().find("h264"), std::string::npos);
  EXPECT_NE(source->decoderText().find("software"), std::string::npos);
}

// A stream takes a thread for each 1080p60 of its pixel rate within its
// share of the processors: one decode alone shares with nobody (FFmpeg's own
// choice when it wants them all), many running at once share the processors
// out, at least one each; a stream of unknown rate takes its whole share.
TEST(MediaOpen, DecodesTakeTheThreadsTheirRateNeedsWithinTheirShare) {
  constexpr double k1080p30 = 1920.0 * 1080.0 * 30.0;
  struct Row {
    int processors, decoders;
    double pixelsPerSecond;
    int threads;
  };
  for (const Row& r :
       {Row{4, 1, 0, 0}, Row{4, 0, 0, 0}, Row{4, 2, 0, 2}, Row{4, 3, 0, 1}, Row{4, 10, 0, 1},
        Row{16, 3, 0, 5}, Row{1, 2, 0, 1},
        // 1080p30 and 1080p60 want one thread, however many are free.
        Row{4, 1, k1080p30, 1}, Row{16, 2, k1080p30, 1}, Row{4, 2, 2 * k1080p30, 1},
        Row{4, 10, k1080p30, 1},
        // 4K30 wants two; 4K60 four, all of four processors alone.
        Row{16, 1, 4 * k1080p30, 2}, Row{16, 3, 8 * k1080p30, 4}, Row{4, 1, 8 * k1080p30, 0},
        Row{4, 2, 8 * k1080p30, 2}, Row{1, 1, 8 * k1080p30, 0}})
    EXPECT_EQ(decoderThreads(r.processors, r.decoders, r.pixelsPerSecond), r.threads)
        << r.processors << " processors, " << r.decoders << " decoders, " << r.pixelsPerSecond
        << " pixels a second";

  if (!test::haveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
  const std::string clip = clipFixture();
  // Each decode takes its share when its decoder opens, from the decodes
  // running then: opened one after another, the n-th shares with n - 1
  // others; the small clip wants one thread of any share.
  constexpr int kSources = 6;
  std::vector<test::InfoLog> logs(kSources);
  std::vector<std::unique_ptr<MediaSource>> sources;
  for (int i = 0; i < kSources; ++i) {
    const auto n = static_cast<std::size_t>(i);
    sources.push_back(openSource(clip, logs[n]));
    ASSERT_TRUE(logs[n].opened());
    ASSERT_TRUE(test::eventually([&] { return sources[n]->videoQueued() > 0; }));
    EXPECT_NE(sources[n]->decoderText().find("software (1 threads"), std::string::npos)
        << i + 1 << " decodes: " << sources[n]->decoderText();
  }
  sources.clear();
  EXPECT_TRUE(test::eventually([] { return mediaDecodeThreads().load() == 0; }));
}

TEST(MediaOpen, PlayingWritesTheToneIntoTheRingAndEnds) {
  if (!test::haveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
  test::InfoLog log;
  auto source = openSource(clipFixture(), log);
  ASSERT_TRUE(log.opened());
  int completed = 0;
  source->onCompleted = [&] { ++completed; };
  InputState input = test::inputOfType("Video");
  source->seek(800);
  source->play();
  std::shared_ptr<AudioRing> ring = source->audioRing.load();
  float peak = 0;
  std::vector<float> block(480 * 2);
  ASSERT_TRUE(test::eventually([&] {
    source->update(0, input);
    while (const std::size_t n = ring->read(block.data(), 480))
      for (std::size_t i = 0; i < n * 2; ++i) peak = std::max(peak, std::abs(block[i]));
    return completed > 0;
  }));
  EXPECT_NEAR(peak, 0.125, 0.01);  // the sine source's level
  EXPECT_FALSE(source->playing());
  EXPECT_NEAR(source->position(), 1000, 100);
}

TEST(MediaOpen, ASeekBeyondTheEndShowsTheLastPicture) {
  if (!test::haveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
  test::InfoLog log;
  auto source = openSource(clipFixture(), log);
  ASSERT_TRUE(log.opened());
  source->seek(5000);
  InputState input = test::inputOfType("Video");
  ASSERT_TRUE(test::eventually([&] { return source->videoQueued() > 0; }));
  source->update(0, input);
  EXPECT_TRUE(source->feed->current());
  EXPECT_TRUE(test::eventually([&] { return source->endOfMedia(); }));
}

TEST(MediaOpen, ALoopingFilePlaysOnFromItsStartWithoutStopping) {
  if (!test::haveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
  test::InfoLog log;
  auto source = openSource(clipFixture(), log);
  ASSERT_TRUE(log.opened());
  InputState input = test::inputOfType("Video");
  input.loop = true;
  source->update(0, input);
  source->seek(700);
  source->play();
  ASSERT_TRUE(test::eventually([&] { return !source->clockHeld(); }));
  // Through the end and on: no seek, so the clock is never held again, and
  // the position comes round to the start.
  double last = source->position();
  bool wrapped = false;
  bool held = false;
  ASSERT_TRUE(test::eventually([&] {
    source->update(0, input);
    held = held || source->clockHeld();
    const double position = source->position();
    wrapped = wrapped || position + 500 < last;
    last = position;
    return wrapped && position > 100;
  }));
  EXPECT_FALSE(held);
  EXPECT_TRUE(source->playing());
}

// A clip whose pictures carry their number as their brightness (lossless).
std::string numberedFixture() {
  return test::mediaFixture("numbered.mp4", {"-f", "lavfi", "-i",
                                             "color=black:s=64x64:r=30,format=yuv420p,geq=lum='2*N':cb=128:cr=128",
                                             "-t", "4", "-c:v", "libx264", "-qp", "0", "-bf", "0", "-g", "30"});
}

TEST(MediaOpen, ADecoderBehindTheClockCatchesUpWithTheDuePicture) {
  if (!test::haveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
  // The source runs on a virtual clock that the check moves two seconds on
  // at once, as a decoder held up that long by a busy machine finds it.
  std::atomic<std::int64_t> now{1000000};
  MediaOptions options;
  options.url = numberedFixture();
  auto source = std::make_unique<MediaSource>(test::inputOfType("Video"), options);
  source->nowUs = [&] { return now.load(); };
  test::InfoLog log;
  log.attach(*source);
  source->start();
  ASSERT_TRUE(log.opened());
  source->play();
  InputState input = test::inputOfType("Video");
  const auto shown = [&] {
    const auto frame = source->feed->current();
    return frame ? frame->data[0][0] / 2 : -1;
  };
  const auto queueFull = [&] { return source->videoQueued() == MediaSource::kQueueDepth; };
  ASSERT_TRUE(test::eventually(queueFull));
  source->update(0, input);
  EXPECT_EQ(shown(), 0);

  now += 2000000;
  source->update(0, input);  // the newest picture decoded before
  ASSERT_TRUE(test::eventually(queueFull));
  source->update(0, input);
  // Picture 60 is due: the pictures between are passed over, not shown one
  // after another seconds late.
  EXPECT_NEAR(shown(), 60, 1);
}

TEST(MediaOpen, RefusedAddresses) {
  if (!test::haveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
  const std::string fifo = (test::tempFolder() + "/fifo").toStdString();
  ::unlink(fifo.c_str());  // made by an earlier run in this process
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string clip = clipFixture();
  struct Case {
    std::string url;
    std::string error;
  } cases[] = {
      {fifo, "Unable to open: not a regular file"},
      {test::tempFolder().toStdString(), "Unable to open: not a regular file"},
      {"concat:" + clip + "|" + clip, "Unable to open: "},
      {"subfile,,start,0,end,0,,:" + clip, "Unable to open: "},
      {"pipe:0", "Unable to open: "},
      {"", "No media selected"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    test::InfoLog log;
    auto source = openSource(c.url, log);
    auto info = log.error();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->error->rfind(c.error, 0), 0u) << *info->error;
  }
}

TEST(MediaOpen, SrtWithoutFfmpegSrtAsksForTheLibrary) {
  MediaOptions options;
  options.url = "srt://127.0.0.1:9?mode=caller";
  options.live = true;
  MediaSource source(test::inputOfType("Stream"), options);
  source.hasInputProtocol = [](const std::string& name) { return name != "srt"; };
  test::InfoLog log;
  log.attach(source);
  source.start();
  auto info = log.error();
  ASSERT_TRUE(info);
  EXPECT_EQ(*info->error, "SRT needs libsrt (not found)");
}

TEST(MediaAddress, SecretsAreMaskedInLogs) {
  EXPECT_EQ(maskedAddress("rtsp://admin:hunter2@10.0.0.5/live"), "rtsp://***@10.0.0.5/live");
  EXPECT_EQ(maskedAddress("srt://host:9000?mode=caller&passphrase=abc&latency=120000"),
            "srt://host:9000?mode=caller&passphrase=***&latency=120000");
  EXPECT_EQ(maskedAddress("https://cdn/x.m3u8?Token=t1&key=k"), "https://cdn/x.m3u8?Token=***&key=***");
  EXPECT_EQ(maskedAddress("/media/clip.mp4"), "/media/clip.mp4");
  EXPECT_TRUE(isLocalAddress("/media/clip.mp4"));
  EXPECT_TRUE(isLocalAddress("C:\\clip.mp4"));
  EXPECT_FALSE(isLocalAddress("udp://127.0.0.1:5600"));
}

// An RTMP address's stream key is a secret like its password: every writer
// of an input's address or title shows it through maskedAddress.
TEST(MediaAddress, RtmpStreamKeysAreMasked) {
  const std::pair<const char*, const char*> cases[] = {
      {"rtmp://u:pw@host/live/KEY", "rtmp://***@host/live/***"},
      {"rtmp://host:1935/live/KEY", "rtmp://host:1935/live/***"},
      {"RTMPS://host/live/KEY?x=1", "RTMPS://host/live/***?x=1"},
      {"rtmpt://host/app/inst/KEY", "rtmpt://host/app/inst/***"},
      {"rtmpe://host/live/KEY/", "rtmpe://host/live/***/"},
      {"rtmp://host/live", "rtmp://host/live"},
      {"rtmp://host/live/", "rtmp://host/live/"},
      {"http://host/live/clip.m3u8", "http://host/live/clip.m3u8"},
      {"rtsp://host/live/main", "rtsp://host/live/main"},
  };
  for (const auto& [address, shown] : cases) EXPECT_EQ(maskedAddress(address), shown) << address;
}

}  // namespace
}  // namespace brv
