#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "app/thread_role.h"
#include "ffmpeg_helpers.h"
#include "outputs/enc/session.h"
#include "session_helpers.h"

using namespace brv::enc;
using brv::test::encodeFrames;
using brv::test::nv12Frame;
using brv::test::pollUntil;

namespace {

VideoSpec smallVideo() {
  VideoSpec v;
  v.width = 640;
  v.height = 360;
  v.fpsNum = 30;
  v.fpsDen = 1;
  v.bitrateKbps = 1000;
  v.queueDepth = 200;
  return v;
}

struct ErrorLog {
  std::mutex m;
  std::vector<std::tuple<std::string, bool, int>> errors;
  void attach(Session& s) {
    s.onError = [this](const std::string& msg, bool fatal, int tag) {
      std::lock_guard lock(m);
      errors.emplace_back(msg, fatal, tag);
    };
  }
};

}  // namespace

TEST(Session, QueueBoundAndEvenSize) {
  for (auto [depth, bound] : {std::pair{0, 2}, {1, 2}, {2, 2}, {8, 8}}) {
    VideoSpec v = smallVideo();
    v.queueDepth = depth;
    Session s("q", v, AudioSpec{}, nullptr, false);
    EXPECT_EQ(s.queueBound(), bound);
    // Not started: the queue fills and refuses the rest. They are no slots
    // of the file, so they count as no dropped slot.
    for (int i = 0; i < bound + 3; ++i) s.pushVideo(nv12Frame(64, 64, i));
    EXPECT_EQ(s.queuedFrames(), static_cast<size_t>(bound));
    EXPECT_EQ(s.stats().dropped, 0) << depth;
  }
  VideoSpec odd;
  odd.width = 1921;
  odd.height = 1081;
  Session s("odd", odd, AudioSpec{}, nullptr, false);
  EXPECT_EQ(s.video().width, 1920);
  EXPECT_EQ(s.video().height, 1080);
}

TEST(Session, NothingToEncode) {
  VideoSpec v;
  v.enabled = false;
  AudioSpec a;  // enabled, but no tap: audio is off
  Session s("none", v, a, nullptr, false);
  ErrorLog log;
  log.attach(s);
  std::atomic<int> endedCalls{0};
  s.onEnded = [&] { endedCalls++; };
  EXPECT_TRUE(s.stats().running);
  s.start();
  ASSERT_TRUE(pollUntil([&] { return s.ended.load(); }));
  s.join();
  EXPECT_TRUE(s.failed);
  EXPECT_EQ(endedCalls, 1);
  ASSERT_EQ(log.errors.size(), 1u);
  EXPECT_EQ(log.errors[0], std::make_tuple(std::string("Nothing to encode"), true, -1));
  EXPECT_EQ(s.stats().error, "Nothing to encode");
}

TEST(Session, NoEncoderForCodecWord) {
  VideoSpec v = smallVideo();
  v.codec = "vp9";
  Session s("vp9", v, AudioSpec{}, nullptr, false);
  ErrorLog log;
  log.attach(s);
  s.addSink(SinkSpec{});  // never started
  s.start();
  ASSERT_TRUE(pollUntil([&] { return s.ended.load(); }));
  s.join();
  EXPECT_EQ(s.stats().error, "No vp9 video encoder is available in this FFmpeg build");
  EXPECT_FALSE(s.ready);
}

TEST(Session, HardwareFallbackNotice) {
  for (bool hw : {true, false}) {
    VideoSpec v = smallVideo();
    v.hwEncoder = hw;
    v.encoders = {"h264_vaapi", "h264_vaapi"};  // no render node here: it fails
    Session s("hw", v, AudioSpec{}, nullptr, false);
    ErrorLog log;
    log.attach(s);
    s.start();
    ASSERT_TRUE(pollUntil([&] { return s.ready || s.ended; }));
    EXPECT_EQ(s.stats().encoder, "libx264");
    s.requestStop();
    s.join();
    if (!hw) {
      EXPECT_TRUE(log.errors.empty());
      continue;
    }
    ASSERT_EQ(log.errors.size(), 1u);
    const auto& [msg, fatal, tag] = log.errors[0];
    EXPECT_FALSE(fatal);
    EXPECT_EQ(tag, -1);
    EXPECT_EQ(msg.rfind("no hardware h264 encoder available (h264_", 0), 0u) << msg;
    EXPECT_NE(msg.find(": "), std::string::npos);
    EXPECT_TRUE(msg.ends_with("), encoding with libx264 on the CPU")) << msg;
  }
}

TEST(Session, CropOutsidePictureSkipsEveryFrame) {
  VideoSpec v = smallVideo();
  v.cropX = 700;
  Session s("crop", v, AudioSpec{}, nullptr, false);
  s.start();
  encodeFrames(s, 640, 360, 10);
  auto st = s.stats();
  EXPECT_EQ(st.frames, 0);
  EXPECT_TRUE(st.error.empty());
}

TEST(Session, WritesMp4WithVideoAndAudio) {
  QTemporaryDir dir;
  const std::string path = QDir(dir.path()).filePath("a.mp4").toStdString();
  auto tap = std::make_shared<RingTap>(2, 96000);
  VideoSpec v = smallVideo();
  Session s("Recording", v, AudioSpec{}, tap, true);
  SinkSpec sink;
  sink.url = path;
  sink.format = "mp4";
  sink.target = path;
  EXPECT_EQ(s.addSink(sink), 1);
  EXPECT_EQ(s.sinkIds(), std::vector<int>{1});
  s.start();
  encodeFrames(s, 640, 360, 90);
  auto st = s.stats();
  EXPECT_EQ(st.encoder, "libx264");
  EXPECT_EQ(st.audioEncoder, "aac");
  EXPECT_EQ(st.frames, 90);
  EXPECT_EQ(st.dropped, 0);
  EXPECT_FALSE(st.running);

  using brv::test::ffprobe;
  const QString file = QString::fromStdString(path);
  EXPECT_EQ(ffprobe({"-select_streams", "v:0", "-count_frames", "-show_entries", "stream=codec_name,nb_read_frames",
                     "-of", "csv=p=0", file})
                .trimmed(),
            "h264,90");
  EXPECT_EQ(ffprobe({"-select_streams", "a:0", "-show_entries", "stream=codec_name", "-of", "csv=p=0", file}).trimmed(),
            "aac");
  // Timestamps on the 1/30 s grid, a keyframe every 2 s.
  const QStringList rows =
      ffprobe({"-select_streams", "v:0", "-show_entries", "packet=pts_time,flags", "-of", "csv=p=0", file})
          .split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(rows.size(), 90);
  std::vector<int> keys;
  for (int i = 0; i < rows.size(); ++i) {
    const QStringList f = rows[i].split(',');
    EXPECT_NEAR(f[0].toDouble(), i / 30.0, 1e-3) << i;
    if (f[1].startsWith('K')) keys.push_back(i);
  }
  EXPECT_EQ(keys, (std::vector<int>{0, 60}));
  EXPECT_EQ(ffprobe({"-select_streams", "v:0", "-show_entries", "stream=color_space", "-of", "csv=p=0", file}).trimmed(),
            "bt709");
  // The picture is red (read as BT.709, which the file is tagged with).
  QProcess ff;
  ff.start("ffmpeg", {"-v", "error", "-i", file, "-frames:v", "1", "-vf",
                      "scale=in_color_matrix=bt709,format=rgb24,scale=1:1", "-f", "rawvideo", "-pix_fmt",
                      "rgb24", "-"});
  ff.waitForFinished(20000);
  const QByteArray rgb = ff.readAllStandardOutput();
  ASSERT_EQ(rgb.size(), 3);
  EXPECT_NEAR(static_cast<uint8_t>(rgb[0]), 255, 6);
  EXPECT_NEAR(static_cast<uint8_t>(rgb[1]), 0, 6);
  EXPECT_NEAR(static_cast<uint8_t>(rgb[2]), 0, 6);
}

TEST(Session, AudioOnlySessionSetsOriginAtStart) {
  QTemporaryDir dir;
  const std::string path = QDir(dir.path()).filePath("a.m4a").toStdString();
  VideoSpec v;
  v.enabled = false;
  auto tap = std::make_shared<RingTap>(2, 96000);
  Session s("audio", v, AudioSpec{}, tap, true);
  SinkSpec sink;
  sink.url = path;
  sink.format = "mp4";
  s.addSink(sink);
  s.start();
  ASSERT_TRUE(pollUntil([&] { return s.ready.load(); }));
  std::vector<float> tone(2 * 4800, 0.25f);
  tap->write(tone.data(), 4800);
  ASSERT_TRUE(pollUntil([&] { return s.stats().bytes > 0; }));
  s.requestStop();
  s.join();
  EXPECT_EQ(s.stats().frames, 0);
  EXPECT_EQ(brv::test::ffprobe({"-show_entries", "stream=codec_name", "-of", "csv=p=0", QString::fromStdString(path)})
                .trimmed(),
            "aac");
}

int threadNice(long id) { return ::getpriority(PRIO_PROCESS, static_cast<id_t>(id)); }
int ownNice() { return threadNice(::syscall(SYS_gettid)); }

std::set<long> threadIds() {
  std::set<long> ids;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
    ids.insert(std::stol(task.path().filename().string()));
  return ids;
}

// The encoder's own threads, made while the session opens, run ahead of
// other programs' work and behind the picture-making threads; the session
// thread itself is one of those. None is left at the ordinary priority,
// where a busy machine starved the encoder and the output repeated
// pictures.
TEST(Session, EncoderThreadsRunAheadOfOrdinaryWork) {
  int encoding = 0, interactive = 0;
  std::thread([&] {
    brv::setThreadRole(brv::ThreadRole::Encoding, 0);
    encoding = ownNice();
    brv::setThreadRole(brv::ThreadRole::Interactive, 0);
    interactive = ownNice();
  }).join();
  if (encoding >= 0) GTEST_SKIP() << "this process may not raise a thread's priority";
  EXPECT_LT(interactive, encoding);

  const std::set<long> before = threadIds();
  Session s("priorities", smallVideo(), AudioSpec{}, nullptr, false);
  SinkSpec null;
  null.format = "null";
  s.addSink(null);
  s.start();
  ASSERT_TRUE(pollUntil([&] { return s.ready.load(); }));
  std::map<int, int> byNice;
  for (long id : threadIds())
    if (!before.count(id)) ++byNice[threadNice(id)];
  encodeFrames(s, 640, 360, 5);
  EXPECT_EQ(byNice.count(ownNice()), 0u) << "a thread at the ordinary priority";
  // The encoder makes threads of its own only where it has more than one
  // processor to run them on.
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 1) {
    EXPECT_GE(byNice[encoding], 1) << "no encoder thread";
  }
  EXPECT_GE(byNice[interactive], 1) << "no session thread";
}

TEST(Session, SinksAddedBeforeAndAfterOpening) {
  VideoSpec v = smallVideo();
  Session s("sinks", v, AudioSpec{}, nullptr, false);
  SinkSpec null;
  null.format = "null";
  const int pendingId = s.addSink(null);
  const int removed = s.addSink(null);
  s.removeSink(removed);
  s.removeSink(99);  // unknown: nothing happens
  EXPECT_EQ(s.sinkIds(), std::vector<int>{pendingId});
  auto during = s.stats();
  EXPECT_TRUE(during.encoder.empty());
  EXPECT_TRUE(during.sinks.empty());
  s.start();
  ASSERT_TRUE(pollUntil([&] { return s.ready.load(); }));
  EXPECT_EQ(s.stats().sinks.size(), 1u);
  const int late = s.addSink(null);
  EXPECT_EQ(late, 3);
  EXPECT_TRUE(s.forceKeyframe);
  EXPECT_EQ(s.sinkIds(), (std::vector<int>{1, 3}));
  s.removeSink(late);
  EXPECT_EQ(s.sinkIds(), std::vector<int>{1});
  encodeFrames(s, 640, 360, 5);
}

TEST(Session, EveryCandidateFailingNamesTheLastOne) {
  VideoSpec v = smallVideo();
  v.encoders = {"mjpeg"};
  v.codec = "wmv1";  // candidates mjpeg, then wmv1 and wmv2
  v.width = 0;       // a zero width fails every encoder
  Session s("fail", v, AudioSpec{}, nullptr, false);
  s.start();
  ASSERT_TRUE(pollUntil([&] { return s.ended.load(); }));
  s.join();
  const std::string error = s.stats().error;
  EXPECT_EQ(error.rfind("Unable to open the video encoder (wmv2: ", 0), 0u) << error;
  EXPECT_TRUE(error.ends_with(")"));
}

TEST(Session, SlowDrawingStillRecordsAConstantRate) {
  // Pictures every 100 ms for 6 s of virtual time into a 30 fps recording:
  // 180 frames on the 1/30 s grid, the missing ones repeated, and a
  // keyframe every 2 s.
  std::atomic<std::int64_t> now{7'000'000'000};
  setClockForTesting([&] { return now.load(); });
  QTemporaryDir dir;
  const std::string path = QDir(dir.path()).filePath("slow.mp4").toStdString();
  Session s("slow", smallVideo(), AudioSpec{}, nullptr, true);
  SinkSpec sink;
  sink.url = path;
  sink.format = "mp4";
  s.addSink(sink);
  s.start();
  ASSERT_TRUE(pollUntil([&] { return s.ready.load(); }));
  const std::int64_t t0 = now;
  const double periodUs = 1e6 / 30;
  for (int i = 0; i < 60; ++i) {
    now = t0 + i * 100'000;
    s.pushVideo(nv12Frame(640, 360, now));
    ASSERT_TRUE(pollUntil([&] { return s.queuedFrames() == 0; }));
  }
  // Slots 0 to 177 are filled; the stop 179.5 periods in adds 178 and 179,
  // which have begun by then.
  ASSERT_TRUE(pollUntil([&] { return s.stats().duplicated == 118; })) << s.stats().duplicated;
  now = t0 + static_cast<std::int64_t>(179.5 * periodUs);
  s.requestStop();
  s.join();
  setClockForTesting(nullptr);
  const auto st = s.stats();
  EXPECT_EQ(st.frames, 180);
  EXPECT_EQ(st.duplicated, 120);
  EXPECT_EQ(st.dropped, 0);

  const QStringList rows = brv::test::ffprobe({"-select_streams", "v:0", "-show_entries", "packet=pts_time,flags",
                                               "-of", "csv=p=0", QString::fromStdString(path)})
                               .split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(rows.size(), 180);
  std::vector<int> keys;
  for (int i = 0; i < rows.size(); ++i) {
    const QStringList f = rows[i].split(',');
    EXPECT_NEAR(f[0].toDouble(), i / 30.0, 1e-3) << i;
    if (f[1].startsWith('K')) keys.push_back(i);
  }
  EXPECT_EQ(keys, (std::vector<int>{0, 60, 120}));
}

TEST(Session, AnEncoderThatFallsBehindSaysSoAndKeepsEveryQueuedPicture) {
  // 120 pictures queued while the session cannot take them (it has not
  // started): none is turned away, the 121st is. Started two seconds of
  // virtual time later, it encodes all of them and reports itself behind;
  // it keeps up again once pictures are encoded as they come for two
  // seconds. Every picture it queued is in the file, none repeated.
  std::atomic<std::int64_t> now{9'000'000'000};
  setClockForTesting([&] { return now.load(); });
  QTemporaryDir dir;
  const std::string path = QDir(dir.path()).filePath("behind.mp4").toStdString();
  VideoSpec v = smallVideo();
  v.queueDepth = 120;
  Session s("behind", v, AudioSpec{}, nullptr, true);
  SinkSpec sink;
  sink.url = path;
  sink.format = "mp4";
  s.addSink(sink);
  const std::int64_t t0 = now;
  const double periodUs = 1e6 / 30;
  auto at = [&](int slot) { return t0 + static_cast<std::int64_t>(slot * periodUs); };
  for (int i = 0; i < 121; ++i) s.pushVideo(nv12Frame(640, 360, at(i)));
  EXPECT_EQ(s.queuedFrames(), 120u);
  EXPECT_EQ(s.stats().dropped, 0);
  EXPECT_FALSE(s.stats().behind);

  now = t0 + 2'000'000;
  s.start();
  // The encoder may hold the last pictures until more come.
  ASSERT_TRUE(pollUntil([&] { return s.queuedFrames() == 0 && s.stats().behind; }));
  // The next pictures, taken one by one as they come: the flag stays for
  // the hold, then goes.
  const std::int64_t resumed = now;
  int fed = 0;
  for (; fed < 200 && (fed < 10 || s.stats().behind); ++fed) {
    now = resumed + static_cast<std::int64_t>(fed * periodUs);
    s.pushVideo(nv12Frame(640, 360, at(120 + fed)));
    ASSERT_TRUE(pollUntil([&] { return s.queuedFrames() == 0; }));
    if (fed == 5) {
      EXPECT_TRUE(s.stats().behind);
    }
  }
  EXPECT_FALSE(s.stats().behind);
  EXPECT_GE(now - resumed, LagWatch::kHoldUs - static_cast<std::int64_t>(periodUs));
  s.requestStop();
  s.join();
  setClockForTesting(nullptr);
  const auto st = s.stats();
  EXPECT_EQ(st.frames, 120 + fed);
  EXPECT_EQ(st.duplicated, 0);
  EXPECT_EQ(st.dropped, 0);
  const QStringList rows = brv::test::ffprobe({"-select_streams", "v:0", "-show_entries", "packet=pts_time", "-of",
                                               "csv=p=0", QString::fromStdString(path)})
                               .split('\n', Qt::SkipEmptyParts);
  EXPECT_EQ(rows.size(), 120 + fed);
}

TEST(Session, AnEncoderSlowerThanTheRateKeepsPictureAndSoundTogether) {
  // Ten seconds of virtual time at 30 fps with sound, into an encoder that
  // takes three periods for each picture (a loaded machine): the pictures
  // it cannot take are dropped and counted, the file's pictures last as
  // long as its sound, to within a frame, and the stop finishes within a
  // second of the encoder's time, not after the whole backlog.
  std::atomic<std::int64_t> now{11'000'000'000};
  setClockForTesting([&] { return now.load(); });
  QTemporaryDir dir;
  const std::string path = QDir(dir.path()).filePath("busy.mp4").toStdString();
  auto tap = std::make_shared<RingTap>(2, 48000 * 30);
  VideoSpec v = smallVideo();
  v.width = 320;
  v.height = 180;
  v.queueDepth = 8;
  Session s("busy", v, AudioSpec{}, tap, true);
  const double periodUs = 1e6 / 30;
  // Time passes with its sound: the sound card delivers as the time goes.
  std::mutex timeMutex;
  std::vector<float> silence(2 * 4800, 0.0f);
  std::int64_t t0 = now, written = 0;
  const auto advance = [&](double us) {
    std::lock_guard lock(timeMutex);
    now += static_cast<std::int64_t>(us);
    const std::int64_t due = (now - t0) * 48 / 1000;
    while (written < due)
      written += tap->write(silence.data(), std::min<std::int64_t>(4800, due - written));
  };
  s.onPictureEncoded = [&](std::int64_t) { advance(3 * periodUs); };
  SinkSpec sink;
  sink.url = path;
  sink.format = "mp4";
  s.addSink(sink);
  s.start();
  ASSERT_TRUE(pollUntil([&] { return s.ready.load(); }));
  {
    std::lock_guard lock(timeMutex);
    t0 = now;
  }
  std::int64_t drawn = -1;
  while (now - t0 < 10'000'000) {
    // The renderer draws the slot of the time it is, whatever the encoder
    // still has to do; the sound card delivers the time that passed.
    const std::int64_t slot = static_cast<std::int64_t>(static_cast<double>(now - t0) / periodUs);
    if (slot > drawn) {
      drawn = slot;
      s.pushVideo(nv12Frame(320, 180,
                            t0 + static_cast<std::int64_t>(static_cast<double>(slot) * periodUs),
                            std::uint8_t(slot)));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (s.queuedFrames() == 0) advance(periodUs);
  }
  const std::int64_t stopAsked = now;
  s.requestStop();
  s.join();
  const std::int64_t stopTook = now - stopAsked;
  setClockForTesting(nullptr);
  const auto st = s.stats();
  EXPECT_GT(st.dropped, 0);
  EXPECT_LE(stopTook, 1'000'000) << "the stop took " << stopTook / 1000
                                 << " ms of the encoder's time";
  const QString file = QString::fromStdString(path);
  const double video = brv::test::ffprobe({"-select_streams", "v:0", "-show_entries",
                                           "stream=duration", "-of", "csv=p=0", file})
                           .trimmed()
                           .toDouble();
  const double audio = brv::test::ffprobe({"-select_streams", "a:0", "-show_entries",
                                           "stream=duration", "-of", "csv=p=0", file})
                           .trimmed()
                           .toDouble();
  EXPECT_GT(video, 9.5);
  EXPECT_NEAR(video, audio, 1.0 / 30) << "pictures " << video << " s, sound " << audio << " s";
  // The finish line's counts are of the file's slots: each written or left out.
  const QStringList packets = brv::test::ffprobe({"-select_streams", "v:0", "-show_entries",
                                                  "packet=pts", "-of", "csv=p=0", file})
                                  .split('\n', Qt::SkipEmptyParts);
  EXPECT_EQ(st.frames, packets.size());
  EXPECT_EQ(st.frames + st.dropped, std::llround(video * 30))
      << st.frames << " frames, " << st.dropped << " dropped, " << st.duplicated << " duplicated";
  EXPECT_LE(st.duplicated, st.frames);
}

TEST(Session, TheSoundEndsWithThePicturesWhenTheTapFallsShort) {
  // Two seconds at 30 fps whose sound the mixer delivered only up to 120 ms
  // before the stop (it ran late when the tap went): the file's sound
  // still ends with its pictures, within a frame, and the counts of its
  // slots add up.
  std::atomic<std::int64_t> now{13'000'000'000};
  setClockForTesting([&] { return now.load(); });
  QTemporaryDir dir;
  const QString file = dir.filePath("short.mp4");
  auto tap = std::make_shared<RingTap>(2, 48000 * 4);
  VideoSpec v = smallVideo();
  v.width = 320;
  v.height = 180;
  Session s("short", v, AudioSpec{}, tap, true);
  SinkSpec sink;
  sink.url = file.toStdString();
  sink.format = "mp4";
  s.addSink(sink);
  s.start();
  ASSERT_TRUE(pollUntil([&] { return s.ready.load(); }));
  const std::int64_t t0 = now;
  const double periodUs = 1e6 / 30;
  std::vector<float> tone(2 * 480);
  for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = 0.2f * std::sin(0.05 * double(i / 2));
  std::int64_t written = 0;
  for (int slot = 0; slot < 60; ++slot) {
    now = t0 + static_cast<std::int64_t>(slot * periodUs);
    s.pushVideo(nv12Frame(320, 180, now, std::uint8_t(slot)));
    const std::int64_t due = std::max<std::int64_t>(0, (now - t0 - 120'000) * 48 / 1000);
    while (written + 480 <= due) written += tap->write(tone.data(), 480);
    ASSERT_TRUE(pollUntil([&] { return s.queuedFrames() == 0; }));
  }
  now = t0 + 2'000'000;
  s.requestStop();
  s.join();
  setClockForTesting(nullptr);
  const auto duration = [&](const char* stream) {
    return brv::test::ffprobe({"-select_streams", stream, "-show_entries", "stream=duration", "-of",
                               "csv=p=0", file})
        .trimmed()
        .toDouble();
  };
  const double video = duration("v:0"), audio = duration("a:0");
  EXPECT_NEAR(video, 2.0, 1.5 / 30);
  EXPECT_NEAR(video, audio, 1.0 / 30) << "pictures " << video << " s, sound " << audio << " s";
  const auto st = s.stats();
  EXPECT_EQ(st.frames + st.dropped, std::llround(video * 30));
}

TEST(Session, FilesStoppedTogetherEndTogetherWhenOneTookAPictureStampedAfterTheStop) {
  // Two files of one take at 25 fps: the program's view gave picture 10,
  // stamped with the time it is shown, a little after the stop was asked;
  // the input's view, a frame behind, never did. Stopped at the end that
  // covers every picture given, both files hold 11 pictures; stopped where
  // the stop was asked, the program's would run a picture past the input's.
  std::atomic<std::int64_t> now{15'000'000'000};
  setClockForTesting([&] { return now.load(); });
  QTemporaryDir dir;
  VideoSpec v = smallVideo();
  v.width = 320;
  v.height = 180;
  v.fpsNum = 25;
  v.fpsDen = 1;
  const double periodUs = 40'000;
  std::vector<std::unique_ptr<Session>> take;
  for (const char* name : {"program", "input"}) {
    take.push_back(std::make_unique<Session>(name, v, AudioSpec{}, nullptr, false));
    SinkSpec sink;
    sink.url = dir.filePath(QString(name) + ".mp4").toStdString();
    sink.format = "mp4";
    take.back()->addSink(sink);
    take.back()->start();
  }
  for (auto& s : take) ASSERT_TRUE(pollUntil([&] { return s->ready.load(); }));
  const std::int64_t t0 = now;
  for (int slot = 0; slot <= 10; ++slot) {
    const std::int64_t at = t0 + static_cast<std::int64_t>(slot * periodUs);
    now = std::min<std::int64_t>(at, t0 + static_cast<std::int64_t>(9.75 * periodUs));
    for (auto& s : take)
      if (slot < 10 || s == take.front()) s->pushVideo(nv12Frame(320, 180, at, std::uint8_t(slot)));
    for (auto& s : take) ASSERT_TRUE(pollUntil([&] { return s->queuedFrames() == 0; }));
  }
  std::int64_t end = now;
  for (auto& s : take) end = s->endCovering(end);
  EXPECT_EQ(take.front()->endCovering(now), t0 + static_cast<std::int64_t>(10.5 * periodUs));
  EXPECT_EQ(take.back()->endCovering(now), now) << "the input's pictures all lie before the stop";
  for (auto& s : take) s->requestStop(end);
  for (auto& s : take) s->join();
  setClockForTesting(nullptr);
  for (const char* name : {"program", "input"}) {
    const QStringList packets =
        brv::test::ffprobe({"-select_streams", "v:0", "-show_entries", "packet=pts", "-of",
                            "csv=p=0", dir.filePath(QString(name) + ".mp4")})
            .split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(packets.size(), 11) << name;
  }
}

TEST(LagWatch, BehindAndCaughtUp) {
  // (time, lag, refused) rounds and whether the session is behind after each.
  struct Round {
    std::int64_t nowMs, lagMs, refused;
    bool behind;
  } rounds[] = {
      {0, 40, 0, false},      {100, 400, 0, false},   // under half a second
      {200, 600, 0, true},    {300, 200, 0, true},    // held
      {1000, 300, 0, true},   {2200, 200, 0, true},   // above a quarter second restarts the hold
      {4100, 100, 0, true},   {4200, 100, 0, false},  // two seconds under it
      {4300, 10, 1, true},    {4400, 10, 1, true},    // a turned-away picture
      {6300, 10, 1, true},    {6500, 10, 1, false},
  };
  LagWatch w;
  for (const Round& r : rounds) {
    w.update(r.nowMs * 1000, r.lagMs * 1000, r.refused);
    EXPECT_EQ(w.behind(), r.behind) << r.nowMs;
  }
  EXPECT_EQ(w.episodes(), 2);
}
