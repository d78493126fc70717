// The replay recorders on real files in a temporary folder: camera pictures
// encoded as JPEG packets with their 24-byte index, reopening, the queue,
// trimming (also when the final rename fails), and the sound recorder's
// segments and trim.
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <thread>

#include "engine/audio_engine.h"
#include "engine/mix/audio_types.h"
#include "show/replay/audio_recorder.h"
#include "show/replay/camera_recorder.h"
#include "show/replay/replay_decoder.h"
#include "test_support.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace brv {
namespace {

constexpr double kT0 = 1780308000000.0;

// An NV12 picture whose luma is `y` everywhere.
std::vector<std::uint8_t> picture(int w, int h, std::uint8_t y) {
  std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * h * 3 / 2, 128);
  std::fill(px.begin(), px.begin() + static_cast<std::ptrdiff_t>(w) * h, y);
  return px;
}

// The average luma of a decoded packet.
int lumaOf(CameraRecorder& rec, const CameraRecorder::IndexEntry& entry) {
  std::vector<std::uint8_t> packet;
  if (!rec.readPacket(entry, packet)) return -1;
  ReplayDecoder decoder;
  AVFrame* frame = av_frame_alloc();
  int luma = -1;
  if (decoder.decode(rec.isProRes(), 1, packet.data(), packet.size(), frame)) {
    long long sum = 0;
    for (int y = 0; y < frame->height; ++y)
      for (int x = 0; x < frame->width; ++x) sum += frame->data[0][y * frame->linesize[0] + x];
    luma = static_cast<int>(sum / (frame->width * frame->height));
  }
  av_frame_free(&frame);
  return luma;
}

class RecorderTest : public ::testing::Test {
 protected:
  std::string folder() const { return dir.path().toStdString(); }
  // Records `n` pictures 40 ms apart from `start`, luma rising by 20.
  void record(CameraRecorder& rec, int n, double start = kT0) {
    for (int i = 0; i < n; ++i)
      rec.push(picture(64, 48, static_cast<std::uint8_t>(30 + 20 * i)), 64, 48, start + 40.0 * i);
    ASSERT_TRUE(rec.waitIdle());
  }
  QTemporaryDir dir;
};

TEST_F(RecorderTest, RecordsJpegPacketsWithIndexAndContinuesOnReopen) {
  {
    CameraRecorder rec(folder(), 0, 4, 0);
    ASSERT_FALSE(rec.isProRes());  // no hardware ProRes encoder here
    record(rec, 3);
    EXPECT_EQ(rec.size(), 3u);
    EXPECT_DOUBLE_EQ(rec.firstTime(), kT0);
    EXPECT_DOUBLE_EQ(rec.lastTime(), kT0 + 80);
  }
  const QByteArray index = test::readFile(dir.filePath("cam1.idx"));
  ASSERT_EQ(index.size(), 3 * 24);
  const QByteArray video = test::readFile(dir.filePath("cam1.mjpg"));
  CameraRecorder::IndexEntry e;
  std::memcpy(&e, index.constData() + 24, 24);
  EXPECT_DOUBLE_EQ(e.time, kT0 + 40);
  EXPECT_EQ(static_cast<unsigned char>(video[static_cast<int>(e.offset)]), 0xFF);
  EXPECT_EQ(static_cast<unsigned char>(video[static_cast<int>(e.offset) + 1]), 0xD8);

  // A second run appends to the same files; an older picture is refused.
  CameraRecorder again(folder(), 0, 4, 0);
  EXPECT_EQ(again.size(), 3u);
  again.push(picture(64, 48, 200), 64, 48, kT0 + 40);
  again.push(picture(64, 48, 200), 64, 48, kT0 + 1000);
  ASSERT_TRUE(again.waitIdle());
  EXPECT_EQ(again.size(), 4u);
  EXPECT_EQ(test::readFile(dir.filePath("cam1.idx")).size(), 4 * 24);
  EXPECT_NEAR(lumaOf(again, *again.entryAt(kT0 + 1000)), 200, 3);
  EXPECT_NEAR(lumaOf(again, *again.entryAt(kT0 + 45)), 50, 3);
}

TEST_F(RecorderTest, LoadingDropsAPartialEntryAndOnePastTheVideoEnd) {
  {
    CameraRecorder rec(folder(), 2, 4, 0);
    record(rec, 3);
  }
  // Half an entry at the end of the index, and a video file cut inside
  // its last packet.
  QFile index(dir.filePath("cam3.idx"));
  ASSERT_TRUE(index.open(QIODevice::Append));
  index.write(QByteArray(10, '\0'));
  index.close();
  QFile video(dir.filePath("cam3.mjpg"));
  ASSERT_TRUE(video.resize(video.size() - 5));
  CameraRecorder rec(folder(), 2, 4, 0);
  EXPECT_EQ(rec.size(), 2u);
  EXPECT_DOUBLE_EQ(rec.lastTime(), kT0 + 40);
}

TEST_F(RecorderTest, EntryLookupAtTheEdges) {
  CameraRecorder rec(folder(), 0, 4, 0);
  EXPECT_FALSE(rec.entryAt(kT0));
  EXPECT_EQ(rec.firstTime(), 0);
  EXPECT_EQ(rec.lastTime(), 0);
  record(rec, 3);
  struct Case {
    double t;
    double at;
    double after;
  } cases[] = {
      {kT0 - 5000, kT0, kT0},           // before all: the first
      {kT0, kT0, kT0 + 40},             // exactly on the first
      {kT0 + 39, kT0, kT0 + 40},        // between: the earlier
      {kT0 + 80, kT0 + 80, kT0 + 80},   // the last; nothing after: the last
      {kT0 + 9000, kT0 + 80, kT0 + 80}  // after all
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(rec.entryAt(c.t)->time, c.at) << c.t - kT0;
    EXPECT_DOUBLE_EQ(rec.entryAfter(c.t)->time, c.after) << c.t - kT0;
  }
}

TEST_F(RecorderTest, PushDropsTheOldestWhilePushWaitWaitsForRoom) {
  CameraRecorder rec(folder(), 0, 4, 0);
  rec.setQueueLimit(2);
  // push never blocks and never lets the queue pass its limit.
  for (int i = 0; i < 50; ++i) {
    rec.push(picture(640, 480, 100), 640, 480, kT0 + i * 40.0);
    EXPECT_LE(rec.queued(), 2u);
  }
  ASSERT_TRUE(rec.waitIdle());
  EXPECT_DOUBLE_EQ(rec.lastTime(), kT0 + 49 * 40.0);  // the newest always stays

  CameraRecorder waiting(folder() + "/w", 0, 4, 0);
  waiting.setQueueLimit(1);
  for (int i = 0; i < 20; ++i) {
    auto px = picture(640, 480, 100);
    ASSERT_TRUE(waiting.pushWait(px, 640, 480, kT0 + i * 40.0));
  }
  waiting.finish();
  EXPECT_EQ(waiting.size(), 20u);  // nothing lost
}

TEST_F(RecorderTest, TrimKeepsThePicturesAtTheirTimesAndAFailedRenameChangesNothing) {
  CameraRecorder rec(folder(), 0, 4, 0);
  record(rec, 5);
  const QByteArray before = test::readFile(dir.filePath("cam1.mjpg"));
  const QByteArray indexBefore = test::readFile(dir.filePath("cam1.idx"));

  auto& ops = CameraRecorder::fileOps();
  const auto rename = ops.rename;
  ops.rename = [](const std::string&, const std::string&) { return false; };
  rec.requestTrim(kT0 + 80);
  ASSERT_TRUE(rec.waitIdle());
  ops.rename = rename;
  EXPECT_EQ(test::readFile(dir.filePath("cam1.mjpg")), before);
  EXPECT_EQ(test::readFile(dir.filePath("cam1.idx")), indexBefore);
  EXPECT_FALSE(QFile::exists(dir.filePath("cam1.mjpg.trim")));
  EXPECT_EQ(rec.size(), 5u);

  rec.requestTrim(kT0 + 80);
  ASSERT_TRUE(rec.waitIdle());
  EXPECT_EQ(rec.size(), 3u);
  EXPECT_DOUBLE_EQ(rec.firstTime(), kT0 + 80);
  EXPECT_EQ(rec.entryAt(kT0)->offset, 0);
  EXPECT_EQ(test::readFile(dir.filePath("cam1.idx")).size(), 3 * 24);
  EXPECT_NEAR(lumaOf(rec, *rec.entryAt(kT0 + 80)), 70, 3);
  EXPECT_NEAR(lumaOf(rec, *rec.entryAt(kT0 + 160)), 110, 3);
  // Recording goes on after the trim.
  record(rec, 1, kT0 + 400);
  EXPECT_EQ(rec.size(), 4u);
  EXPECT_NEAR(lumaOf(rec, *rec.entryAt(kT0 + 400)), 30, 3);
}

// Push hands back the storage of a picture already encoded, so a caller
// that puts its next picture in it records with two vectors however many
// pictures it records, and every picture is recorded as it was given.
TEST_F(RecorderTest, PushHandsBackTheStorageOfPicturesEncoded) {
  CameraRecorder rec(folder(), 0, 4, 0);
  std::vector<std::uint8_t> next;
  int made = 0;
  for (int i = 0; i < 12; ++i) {
    made += next.capacity() == 0;
    next = picture(64, 48, 0);
    std::fill(next.begin(), next.begin() + 64 * 48, static_cast<std::uint8_t>(30 + 10 * i));
    next = rec.push(std::move(next), 64, 48, kT0 + 40.0 * i);
    ASSERT_TRUE(rec.waitIdle());
  }
  EXPECT_EQ(made, 2);
  ASSERT_EQ(rec.size(), 12u);
  for (int i : {0, 5, 11})
    EXPECT_NEAR(lumaOf(rec, *rec.entryAt(kT0 + 40.0 * i)), 30 + 10 * i, 3) << i;
}

TEST_F(RecorderTest, RateControlRaisesTheQuantiserWithinItsRange) {
  CameraRecorder rec(folder(), 0, 4, 1.0);  // 1 Mbit/s target
  for (int i = 0; i < 30; ++i) {
    auto px = picture(320, 240, 0);
    for (std::size_t k = 0; k < 320 * 240; ++k) px[k] = static_cast<std::uint8_t>((k * 7919) % 251);
    rec.push(std::move(px), 320, 240, kT0 + i * 40.0);
    ASSERT_TRUE(rec.waitIdle());
  }
  EXPECT_GT(rec.quantiser(), 8.0);
  EXPECT_LE(rec.quantiser(), 31.0);
}

// ---- sound ----

// An audio engine without a mixer: the taps it hands out are filled by the
// test.
class TapOnlyEngine : public AudioEngine {
 public:
  void start() override {}
  void stop() override {}
  void setDevice(const std::string&, const std::string&, const std::string&) override {}
};

class SoundTest : public ::testing::Test {
 protected:
  std::string folder() const { return dir.path().toStdString(); }
  // Writes `ms` of sound into the tap and pumps it at `now`.
  void deliver(AudioRecorder& rec, double ms, double now, float value = 0.25f) {
    const auto frames = static_cast<std::size_t>(ms * 48);
    std::vector<float> block(frames * 2, value);
    rec.tap()->ring.write(block.data(), frames);
    rec.pump(now);
  }
  QTemporaryDir dir;
  TapOnlyEngine audio;
};

TEST_F(SoundTest, SteadySoundIsOneSegmentAndAGapStartsAnother) {
  AudioRecorder rec(folder(), "cam1", "ch:a", 2, &audio);
  ASSERT_TRUE(rec.tap());
  double now = kT0;
  for (int i = 0; i < 10; ++i) {
    now += 20;
    deliver(rec, 20, now + (i % 2 ? 10 : 0));  // delivery wanders by 10 ms
  }
  EXPECT_EQ(rec.index().size(), 1u);
  now += 200 + 20;  // 200 ms without sound
  deliver(rec, 20, now);
  ASSERT_EQ(rec.index().size(), 2u);
  EXPECT_EQ(rec.index()[1].frame, 10 * 960);
  EXPECT_EQ(test::readFile(dir.filePath("cam1.aidx")).size(), 2 * 16);
  EXPECT_EQ(rec.framesWritten(), 11 * 960);

  std::vector<float> out(960 * 2);
  rec.read(out.data(), 960, kT0 + 40);
  EXPECT_NEAR(out[0], 0.25f, 0.001f);
  rec.read(out.data(), 960, kT0 - 1000);  // before the recording
  EXPECT_EQ(out[0], 0.0f);
  // A read across a segment's end is silent beyond it.
  rec.read(out.data(), 960, kT0 + 190);
  EXPECT_NEAR(out[0], 0.25f, 0.001f);
  EXPECT_EQ(out[2 * 959], 0.0f);
}

TEST_F(SoundTest, TrimSplitsTheSegmentAtTheCutOff) {
  AudioRecorder rec(folder(), "master", "MAB", 6, &audio);
  ASSERT_EQ(rec.tap()->channels, 6);
  // Left is the sum of channels 0, 2, 4; right of 1, 3, 5.
  std::vector<float> frame{0.1f, 0.01f, 0.1f, 0.01f, 0.1f, 0.01f};
  std::vector<float> block;
  for (int i = 0; i < 48000; ++i) block.insert(block.end(), frame.begin(), frame.end());
  rec.tap()->ring.write(block.data(), 48000);
  rec.pump(kT0 + 1000);  // one second from kT0
  std::vector<float> out(2);
  rec.read(out.data(), 1, kT0 + 700);
  EXPECT_NEAR(out[0], 0.3f, 0.001f);
  EXPECT_NEAR(out[1], 0.03f, 0.001f);

  const auto renameOp = AudioRecorder::renameOp();
  AudioRecorder::renameOp() = [](const std::string&, const std::string&) { return false; };
  rec.trim(kT0 + 500);
  AudioRecorder::renameOp() = renameOp;
  EXPECT_EQ(rec.framesWritten(), 48000);  // a failed replace changes nothing

  rec.trim(kT0 + 500);
  ASSERT_EQ(rec.index().size(), 1u);
  EXPECT_EQ(rec.index()[0].frame, 0);
  EXPECT_DOUBLE_EQ(rec.index()[0].time, kT0 + 500);
  EXPECT_EQ(rec.framesWritten(), 24000);
  rec.read(out.data(), 1, kT0 + 700);
  EXPECT_NEAR(out[0], 0.3f, 0.001f);
  rec.read(out.data(), 1, kT0 + 400);
  EXPECT_EQ(out[0], 0.0f);
}

}  // namespace
}  // namespace brv
