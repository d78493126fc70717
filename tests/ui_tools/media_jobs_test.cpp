/*
 * Runs the media jobs (probe, remux, toProRes, imageSequence) on short clips that ffmpeg makes in
 * a temporary folder, then checks the results with ffprobe, by raw bytes or by listing the folder.
 * The jobs share one calling pattern: a cancel flag, an optional progress callback and an error
 * text that is compared when the job returns false. Two helpers create trouble on purpose:
 * writeRepeatedDts builds a file with a repeated time stamp, and FullDisk swaps the global output
 * opener while it is in scope.
 */
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <vector>

#include "media_fixtures.h"
#include "test_support.h"
#include "ui/tools/media/av_files.h"
#include "ui/tools/media/media_jobs.h"

extern "C" {
#include <libavformat/avformat.h>
}

using namespace brv;
using namespace brv::media;

namespace {

// The cancel flag for jobs that should run to their end; it is const, so nothing can raise it.
const std::atomic<bool> kGoOn{false};

// Copies `in` to an FLV file (which keeps equal times) in which video packet 20 repeats the
// decoding and presentation times of packet 19 (a recorder that stumbled).
bool writeRepeatedDts(const QString& in, const QString& out) {
  AVFormatContext* src = nullptr;
  if (avformat_open_input(&src, in.toUtf8().constData(), nullptr, nullptr) < 0) return false;
  avformat_find_stream_info(src, nullptr);
  AVFormatContext* dst = nullptr;
  avformat_alloc_output_context2(&dst, nullptr, "flv", out.toUtf8().constData());
  for (unsigned i = 0; i < src->nb_streams; ++i) {
    AVStream* s = avformat_new_stream(dst, nullptr);
    avcodec_parameters_copy(s->codecpar, src->streams[i]->codecpar);
    // The tag belongs to the source container; 0 lets the FLV muxer choose its own, where a
    // foreign tag could make it refuse the header.
    s->codecpar->codec_tag = 0;
    s->time_base = src->streams[i]->time_base;
  }
  avio_open(&dst->pb, out.toUtf8().constData(), AVIO_FLAG_WRITE);
  // The muxer may change the stream time bases here, so the loop below reads them from dst after
  // this call and not from the values set above.
  bool ok = avformat_write_header(dst, nullptr) >= 0;
  AVPacket* pkt = av_packet_alloc();
  int n = 0;
  int64_t prevDts = AV_NOPTS_VALUE, prevPts = AV_NOPTS_VALUE;
  while (ok && av_read_frame(src, pkt) >= 0) {
    const AVStream* is = src->streams[pkt->stream_index];
    av_packet_rescale_ts(pkt, is->time_base, dst->streams[pkt->stream_index]->time_base);
    if (is->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
      // n counts video packets from 1. In a 25 fps clip that starts at 0 and has no B-frames,
      // packet 19 is at 720 ms and packet 20 at 760 ms; after this both are at 720 ms. Sound
      // packets pass through unchanged and are not counted.
      if (++n == 20) {
        pkt->dts = prevDts;
        pkt->pts = prevPts;
      }
      // Remembered after the change and in the output's time base, so the values can be put into a
      // later packet without converting them again.
      prevDts = pkt->dts;
      prevPts = pkt->pts;
    }
    // The call takes over the packet's data and leaves pkt blank, which is why the loop has no
    // av_packet_unref.
    ok = av_interleaved_write_frame(dst, pkt) >= 0;
  }
  av_packet_free(&pkt);
  // A trailer may be written only after a successful header, hence the test of ok first; the
  // clean-up below runs either way.
  ok = ok && av_write_trailer(dst) >= 0;
  // The I/O context hangs on dst, so it is closed before dst is freed.
  avio_closep(&dst->pb);
  avformat_free_context(dst);
  avformat_close_input(&src);
  return ok;
}

// Byte offset of a top-level MP4 box name, -1 when absent.
qsizetype boxAt(const QByteArray& file, const char* name) { return file.indexOf(name); }

// Replaces the output opener with one whose every write fails as a full
// disk does, for as long as it lives.
struct FullDisk {
  FullDisk() {
    saved = outputOpener();
    // Opening succeeds and the path is ignored, so no file is created. The failure comes later,
    // when the muxer's buffered bytes are flushed to the write callback, which is the moment a
    // real full disk would show itself.
    outputOpener() = [](AVIOContext** io, const QString&) {
      const int size = 4096;
      auto* buffer = static_cast<unsigned char*>(av_malloc(size));
      *io = avio_alloc_context(
          buffer, size, 1, nullptr, nullptr,
          [](void*, uint8_t*, int) -> int { return AVERROR(ENOSPC); }, nullptr);
      return *io ? 0 : AVERROR(ENOMEM);
    };
  }
  // Puts the former opener back. It is global, so without this every later job in the process
  // would go on failing.
  ~FullDisk() { outputOpener() = saved; }
  OutputOpener saved;
};

}  // namespace

// A text file, an empty file and a missing one must give the same summary, no streams and, for the
// text file, a duration of 0.
TEST(MediaProbe, DescribesStreamsOrSaysUnsupported) {
  QTemporaryDir dir;
  const QString mp4 = test::makeClip(dir, "a.mp4", 2, {"-c:v", "libx264", "-c:a", "aac"});
  const QString wav = dir.filePath("s.wav");
  ASSERT_TRUE(test::ffmpeg({"-f", "lavfi", "-i", "sine=sample_rate=44100:duration=1", wav}));
  const QString text = dir.filePath("notes.txt");
  test::writeFile(text, "just words\n");
  const QString empty = dir.filePath("empty.mp4");
  test::writeFile(empty, "");
  struct Case {
    QString path;
    QString summary;
    bool hasStreams;
  };
  for (const Case& c : std::vector<Case>{
           {mp4, "h264, 160x120, 25.00 fps, aac 48000 Hz", true},
           {wav, "pcm_s16le 44100 Hz", true},
           {text, "Unsupported or missing file", false},
           {empty, "Unsupported or missing file", false},
           {dir.filePath("missing.mov"), "Unsupported or missing file", false},
       }) {
    const ProbeInfo info = probe(c.path);
    EXPECT_EQ(info.summary, c.summary) << c.path.toStdString();
    EXPECT_EQ(info.hasStreams, c.hasStreams) << c.path.toStdString();
  }
  // The tolerance allows for encoded sound that lasts a little longer than the picture.
  EXPECT_NEAR(probe(mp4).durationMs, 2000, 100);
  EXPECT_EQ(probe(text).durationMs, 0);
}

TEST(MediaRemux, PutsTheIndexFirstAndReportsProgressUpToOne) {
  QTemporaryDir dir;
  const QString in = test::makeClip(dir, "in.mp4", 2, {"-c:v", "libx264", "-c:a", "aac"});
  ASSERT_FALSE(in.isEmpty());
  const QByteArray source = test::readFile(in);
  ASSERT_GT(boxAt(source, "moov"), boxAt(source, "mdat"));  // ffmpeg's default: index last
  std::vector<double> seen;
  QString error;
  // The upper-case extension checks that the output format is found whatever the case.
  const QString out = dir.filePath("out.MP4");
  ASSERT_TRUE(remux(in, out, false, kGoOn, [&](double v) { seen.push_back(v); }, &error))
      << error.toStdString();
  const QByteArray result = test::readFile(out);
  EXPECT_LT(boxAt(result, "moov"), boxAt(result, "mdat"));
  EXPECT_EQ(test::ffprobe(out, "stream=codec_name"), "codec_name=h264\ncodec_name=aac\n");
  ASSERT_FALSE(seen.empty());
  // The last report must be exactly 1.0, so a progress bar ends full.
  EXPECT_EQ(seen.back(), 1.0);
  for (double v : seen) EXPECT_TRUE(v >= 0 && v <= 1);
  // The listing includes hidden files, so a temporary file left beside the output would show up
  // here.
  EXPECT_EQ(test::folderFiles(dir.path()), QStringList({"in.mp4", "out.MP4"}));
}

TEST(MediaRemux, RepairMakesRepeatedDecodingTimesIncrease) {
  QTemporaryDir dir;
  // Without B-frames the decoding order is the display order, and without sound the packets listed
  // below are video alone.
  const QString clip = test::makeClip(dir, "clip.mp4", 2, {"-c:v", "libx264", "-bf", "0", "-an"});
  const QString damaged = dir.filePath("damaged.flv");
  ASSERT_TRUE(writeRepeatedDts(clip, damaged));

  QString error;
  // Without repair the repeated time stamp is a write error, and the half-written output must be
  // gone afterwards.
  EXPECT_FALSE(remux(damaged, dir.filePath("strict.mp4"), false, kGoOn, {}, &error));
  EXPECT_TRUE(error.startsWith("Unable to write " + dir.filePath("strict.mp4") + ": "))
      << error.toStdString();
  EXPECT_FALSE(QFile::exists(dir.filePath("strict.mp4")));

  const QString repaired = dir.filePath("repaired.mp4");
  ASSERT_TRUE(remux(damaged, repaired, true, kGoOn, {}, &error)) << error.toStdString();
  const QStringList dts = test::ffprobe(repaired, "packet=dts").split('\n', Qt::SkipEmptyParts);
  // 2 s at 25 fps: the repair moves the repeated packet and does not drop it, which would leave
  // 49.
  ASSERT_EQ(dts.size(), 50);
  for (int i = 1; i < dts.size(); ++i)
    EXPECT_GT(dts[i].section('=', 1).toLongLong(), dts[i - 1].section('=', 1).toLongLong()) << i;
}

TEST(MediaJobs, FailuresAndCancelLeaveNoFileBehind) {
  QTemporaryDir dir;
  const QString in = test::makeClip(dir, "in.mp4", 1, {"-c:v", "libx264", "-c:a", "aac"});
  // Raised before the jobs start, so they must notice it without having made any progress.
  const std::atomic<bool> cancelled{true};
  QString error;
  EXPECT_FALSE(remux(in, dir.filePath("c.mp4"), false, cancelled, {}, &error));
  EXPECT_EQ(error, "Cancelled");
  EXPECT_FALSE(toProRes(in, dir.filePath("c.mov"), 3, cancelled, {}, &error));
  EXPECT_EQ(error, "Cancelled");

  const QString missing = dir.filePath("no/such/folder/x.mp4");
  EXPECT_FALSE(remux(in, missing, false, kGoOn, {}, &error));
  EXPECT_TRUE(error.startsWith("Unable to write " + missing + ": ")) << error.toStdString();
  EXPECT_FALSE(toProRes(in, dir.filePath("no/x.mov"), 3, kGoOn, {}, &error));
  EXPECT_TRUE(error.startsWith("Unable to write ")) << error.toStdString();
  // A job does not create the folder its output is meant for.
  EXPECT_FALSE(QFileInfo::exists(dir.filePath("no")));

  {
    FullDisk full;
    EXPECT_FALSE(remux(in, dir.filePath("full.mp4"), false, kGoOn, {}, &error));
    EXPECT_TRUE(error.startsWith("Unable to write")) << error.toStdString();
    EXPECT_FALSE(toProRes(in, dir.filePath("full.mov"), 3, kGoOn, {}, &error));
    EXPECT_TRUE(error.startsWith("Unable to write")) << error.toStdString();
  }
  // Runs after the block above, so the normal output opener is back; this failure concerns the
  // input.
  EXPECT_FALSE(remux(dir.filePath("none.mp4"), dir.filePath("o.mp4"), false, kGoOn, {}, &error));
  EXPECT_TRUE(error.startsWith("Unable to open " + dir.filePath("none.mp4") + ": "));
  // One listing covers the failed jobs above: none of the outputs asked for in this folder may
  // exist, nor any temporary file.
  EXPECT_EQ(test::folderFiles(dir.path()), QStringList({"in.mp4"}));
}

TEST(MediaImageSequence, NumbersEveryFrameByPlainSubstitution) {
  QTemporaryDir dir;
  const QString in = test::makeClip(dir, "in.mp4", 1, {"-c:v", "libx264", "-an"});
  // A "%" elsewhere in the name is an ordinary character.
  const QString folder = dir.filePath("a%n");
  QDir().mkpath(folder);
  QString error;
  double last = -1;
  // The folder name contains "%n", which a printf-style formatter would take for a conversion;
  // here just the frame number may be replaced.
  ASSERT_TRUE(imageSequence(in, imagePatternFor(folder + "/clip.png"), kGoOn,
                            [&](double v) { last = v; }, &error))
      << error.toStdString();
  EXPECT_EQ(last, 1.0);
  const QStringList files = test::folderFiles(folder);
  // 1 s at 25 fps gives 25 images, numbered from 1 with five digits.
  ASSERT_EQ(files.size(), 25);
  EXPECT_EQ(files.first(), "clip_00001.png");
  EXPECT_EQ(files.last(), "clip_00025.png");
  const QImage first(folder + "/clip_00001.png");
  EXPECT_EQ(first.size(), QSize(160, 120));

  const QString wav = dir.filePath("s.wav");
  ASSERT_TRUE(test::ffmpeg({"-f", "lavfi", "-i", "sine=duration=1", wav}));
  EXPECT_FALSE(imageSequence(wav, folder + "/x_%05d.png", kGoOn, {}, &error));
  EXPECT_EQ(error, "No video stream");
  EXPECT_FALSE(imageSequence(in, dir.filePath("gone/x_%05d.png"), kGoOn, {}, &error));
  // The message names the first real file, with the number filled in, and not the pattern.
  EXPECT_EQ(error, "Unable to write " + dir.filePath("gone/x_00001.png"));
}

TEST(MediaProRes, ProfileChoosesSamplingAndSoundBecomesPcm) {
  QTemporaryDir dir;
  const QString in = test::makeClip(dir, "in.mp4", 1, {"-c:v", "libx264", "-c:a", "aac"});
  struct Case {
    int quality;
    QString profile;
    QString pixels;
  };
  // The pixel formats are prefixes, since ffprobe adds more to the name, such as the byte order:
  // "yuv422p10" also matches "yuv422p10le".
  for (const Case& c : std::vector<Case>{{3, "HQ", "yuv422p10"}, {4, "4444", "yuv444p"}}) {
    const QString out = dir.filePath(QString("q%1.mov").arg(c.quality));
    QString error;
    ASSERT_TRUE(toProRes(in, out, c.quality, kGoOn, {}, &error)) << error.toStdString();
    const QString video = test::ffprobe(out, "stream=codec_name,profile,pix_fmt,r_frame_rate");
    EXPECT_TRUE(video.contains("codec_name=prores")) << video.toStdString();
    EXPECT_TRUE(video.contains("profile=" + c.profile)) << video.toStdString();
    EXPECT_TRUE(video.contains("pix_fmt=" + c.pixels)) << video.toStdString();
    EXPECT_TRUE(video.contains("r_frame_rate=25/1")) << video.toStdString();
    EXPECT_TRUE(video.contains("codec_name=pcm_s16le")) << video.toStdString();
  }
  // Mono stays mono; a sound-only file is converted alone.
  const QString mono = dir.filePath("mono.wav");
  ASSERT_TRUE(test::ffmpeg({"-f", "lavfi", "-i", "sine=duration=1", "-ac", "1", mono}));
  QString error;
  ASSERT_TRUE(toProRes(mono, dir.filePath("mono.mov"), 1, kGoOn, {}, &error)) << error.toStdString();
  // An exact comparison: one more stream, such as an invented picture track, would add lines and
  // fail it.
  EXPECT_EQ(test::ffprobe(dir.filePath("mono.mov"), "stream=codec_name,channels"),
            "codec_name=pcm_s16le\nchannels=1\n");
}
