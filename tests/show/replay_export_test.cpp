// Replay export: the frame plan of one or more ranges, the time stamps, the
// failures, and real files read back with FFmpeg.
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "show/replay/replay_export.h"
#include "test_support.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace brv {
namespace {

constexpr double kExportStart = 1780308000000.0;

class ExportTest : public ::testing::Test {
 protected:
  ExportTest() {
    rec = std::make_shared<CameraRecorder>(dir.path().toStdString(), 0, 4, 0);
    rec->setQueueLimit(1000);
  }
  // Pictures at the given times (ms after kExportStart).
  void record(const std::vector<double>& times, const std::shared_ptr<CameraRecorder>& r) {
    for (double t : times)
      r->push(std::vector<std::uint8_t>(64 * 48 * 3 / 2, 120), 64, 48, kExportStart + t);
    ASSERT_TRUE(r->waitIdle());
  }
  QTemporaryDir dir;
  std::shared_ptr<CameraRecorder> rec;
};

// codec name, width, height, frame count and whether the time stamps rise.
std::tuple<std::string, int, int, int, bool> probe(const QString& path) {
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, path.toUtf8().constData(), nullptr, nullptr) < 0) return {};
  avformat_find_stream_info(fmt, nullptr);
  const AVCodecParameters* par = fmt->streams[0]->codecpar;
  std::tuple<std::string, int, int, int, bool> out{avcodec_get_name(par->codec_id), par->width,
                                                   par->height, 0, true};
  AVPacket* pkt = av_packet_alloc();
  long long last = -1;
  while (av_read_frame(fmt, pkt) == 0) {
    ++std::get<3>(out);
    if (pkt->pts <= last) std::get<4>(out) = false;
    last = pkt->pts;
    av_packet_unref(pkt);
  }
  av_packet_free(&pkt);
  avformat_close_input(&fmt);
  return out;
}

TEST_F(ExportTest, PlanOfRangesAndTimeStamps) {
  record({0, 40, 80, 120, 160, 160.4, 200}, rec);
  std::vector<double> times;
  ReplayExportJob job{rec, kExportStart + 50, kExportStart + 130, "x.mp4", {{rec, kExportStart - 500, kExportStart + 40}}, &times};
  const auto frames = planReplayExport(job);
  // 40, 80, 120 from the first range (its start is the entry at or before
  // 50), then 0 and 40 one 30 fps frame after.
  ASSERT_EQ(frames.size(), 5u);
  EXPECT_DOUBLE_EQ(frames[0].outputMs, 0);
  EXPECT_DOUBLE_EQ(frames[2].outputMs, 80);
  EXPECT_DOUBLE_EQ(frames[3].outputMs, 80 + 1000.0 / 30);
  EXPECT_DOUBLE_EQ(frames[4].outputMs, 120 + 1000.0 / 30);
  EXPECT_EQ(times, (std::vector<double>{kExportStart + 40, kExportStart + 80, kExportStart + 120, kExportStart, kExportStart + 40}));

  // Pictures 0.4 ms apart get consecutive milliseconds.
  job = ReplayExportJob{rec, kExportStart + 150, kExportStart + 300, "x.mp4", {}, nullptr};
  EXPECT_EQ(replayExportTimestamps(planReplayExport(job)), (std::vector<long long>{0, 40, 41, 80}));

  struct Case {
    double from;
    double to;
    std::size_t frames;
  } cases[] = {{-900, -100, 0}, {500, 900, 1}, {-100, 0, 1}};
  for (const Case& c : cases)
    EXPECT_EQ(planReplayExport(ReplayExportJob{rec, kExportStart + c.from, kExportStart + c.to, "x", {}, nullptr}).size(),
              c.frames)
        << c.from;
}

TEST_F(ExportTest, FailuresNameTheFileAndWriteNothing) {
  QString error;
  const QString path = dir.filePath("none.mp4");
  EXPECT_FALSE(exportReplayClip(ReplayExportJob{nullptr, 0, 1, path, {}, nullptr}, 1, {}, &error));
  EXPECT_EQ(error, "No recorded video for " + path);
  record({0, 40}, rec);
  auto& encoders = replayExportEncoders();
  const auto saved = encoders;
  encoders = {"no_such_encoder"};
  double last = -1;
  EXPECT_FALSE(exportReplayClip(ReplayExportJob{rec, kExportStart, kExportStart + 40, path, {}, nullptr}, 1,
                                [&](double p) { last = p; }, &error));
  encoders = saved;
  EXPECT_EQ(error, "Export failed: " + path);
  EXPECT_EQ(last, 1.0);
  EXPECT_FALSE(QFile::exists(path));
}

TEST_F(ExportTest, H264AndStreamCopyFilesReadBack) {
  std::vector<double> times;
  for (int i = 0; i < 30; ++i) times.push_back(i * 33.4);
  record(times, rec);
  for (auto [quality, name, codec] :
       {std::tuple{1, "e.mp4", "h264"}, std::tuple{0, "e.mov", "mjpeg"}}) {
    QString error;
    const QString path = dir.filePath(name);
    ASSERT_TRUE(exportReplayClip(ReplayExportJob{rec, kExportStart, kExportStart + 1000, path, {}, nullptr}, quality,
                                 {}, &error))
        << error.toStdString();
    const auto [got, w, h, count, rising] = probe(path);
    EXPECT_EQ(got, codec);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 48);
    EXPECT_EQ(count, 30);
    EXPECT_TRUE(rising);
  }
}

// An event exported the moment its last picture was taken holds every
// picture of its range, those still waiting for the writer included.
TEST_F(ExportTest, PicturesStillBeingWrittenAreExported) {
  for (int i = 0; i < 30; ++i)
    rec->push(std::vector<std::uint8_t>(1920 * 1080 * 3 / 2, 100), 1920, 1080, kExportStart + i * 33.4);
  QString error;
  const QString path = dir.filePath("late.mov");
  ASSERT_TRUE(exportReplayClip(ReplayExportJob{rec, kExportStart, kExportStart + 30 * 33.4, path, {}, nullptr}, 0, {},
                               &error))
      << error.toStdString();
  EXPECT_EQ(std::get<3>(probe(path)), 30);
}

// An event that caught one picture (a starved recorder) still plays it: the
// MP4's edit list must not be empty.
TEST_F(ExportTest, OnePictureEventDecodesToOneFrame) {
  record({0}, rec);
  const QString path = dir.filePath("one.mp4");
  QString error;
  ASSERT_TRUE(exportReplayClip(ReplayExportJob{rec, kExportStart - 500, kExportStart + 500, path, {}, nullptr}, 1,
                               {}, &error))
      << error.toStdString();
  QProcess ffprobe;
  ffprobe.start("ffprobe", {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                            "stream=nb_read_frames", "-of", "csv=p=0", path});
  ASSERT_TRUE(ffprobe.waitForFinished(60000));
  EXPECT_EQ(ffprobe.readAllStandardOutput().trimmed(), "1");
}

}  // namespace
}  // namespace brv
