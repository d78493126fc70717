// Fragmented files that FFmpeg writes, finished in place and read back with
// ffprobe and ffmpeg: the same pictures, sound, times and durations as the
// fragments, nothing left that would play twice, and the media untouched.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <csignal>
#include <cstdint>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "ffmpeg_helpers.h"
#include "outputs/enc/finish_in_place.h"

using brv::enc::finishFragmentsInPlace;
using brv::test::ffprobe;

namespace {

struct TopBox {
  std::string type;
  std::uint64_t offset;
  std::uint64_t size;
};

std::vector<std::uint8_t> readAll(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QByteArray b = f.readAll();
  return {b.begin(), b.end()};
}

void writeAll(const QString& path, const std::vector<std::uint8_t>& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
}

std::uint64_t be(const std::vector<std::uint8_t>& b, std::uint64_t at, int n) {
  std::uint64_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | b[at + i];
  return v;
}

std::vector<TopBox> topBoxes(const std::vector<std::uint8_t>& b) {
  std::vector<TopBox> out;
  for (std::uint64_t at = 0; at + 8 <= b.size();) {
    std::uint64_t size = be(b, at, 4);
    if (size == 1) size = be(b, at + 8, 8);
    if (size < 8) break;
    out.push_back({std::string(b.begin() + at + 4, b.begin() + at + 8), at, size});
    at += size;
  }
  return out;
}

// The offset of the `n`th (from 0) box `type` found anywhere in the file.
std::uint64_t nth(const std::vector<std::uint8_t>& b, const char* type, int n) {
  const std::string t(type);
  for (std::uint64_t at = 4; at + 4 <= b.size(); ++at)
    if (std::equal(t.begin(), t.end(), b.begin() + at) && n-- == 0) return at - 4;
  return 0;
}

QString run(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  p.waitForFinished(120000);
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// What a reader sees of a file: the pictures' times, sizes and key flags,
// hashes of each stream's data, and the durations. (Packet durations are
// left out: a reader of fragments reports some of them from the codec.)
struct Seen {
  QString pictures, sound, hashes, pictureTimes;
  double soundStart = -1, soundEnd = -1;
};

Seen seen(const QString& path, bool soundPackets) {
  Seen s;
  s.pictures = ffprobe({"-select_streams", "v", "-show_entries", "packet=pts,dts,size,flags", "-of", "csv", path});
  // Uncompressed sound is grouped into packets by the reader, so only
  // compressed sound is compared packet by packet.
  if (soundPackets)
    s.sound = ffprobe({"-select_streams", "a", "-show_entries", "packet=pts,dts,size", "-of", "csv", path});
  s.hashes = run("ffmpeg", {"-v", "error", "-i", path, "-map", "0:v", "-map", "0:a", "-c", "copy", "-f",
                            "streamhash", "-"});
  s.pictureTimes = ffprobe({"-select_streams", "v", "-show_entries", "stream=start_time,duration", "-of", "csv", path});
  const QStringList sound =
      ffprobe({"-select_streams", "a", "-show_entries", "stream=start_time,duration", "-of", "csv=p=0", path})
          .trimmed()
          .split(',');
  if (sound.size() == 2) {
    s.soundStart = sound[0].toDouble();
    s.soundEnd = s.soundStart + sound[1].toDouble();
  }
  return s;
}

class FinishInPlace : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new QTemporaryDir;
    const QString d = dir_->path();
    // ProRes with 16-bit PCM and a timecode track, as the ProRes recording
    // writes; its sound starts a little after its pictures.
    run("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "testsrc2=size=320x180:rate=25", "-itsoffset", "0.1", "-f",
                   "lavfi", "-i", "sine=f=440:r=48000", "-t", "2.2", "-c:v", "prores_ks", "-c:a", "pcm_s16le",
                   "-ac", "2", "-movflags", "+empty_moov+default_base_moof", "-frag_duration", "500000",
                   "-timecode", "10:00:00:00", d + "/prores.mov"});
    // H.264 with B-frames (composition offsets, sync samples) and AAC.
    run("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "testsrc2=size=320x180:rate=25", "-f", "lavfi", "-i",
                   "sine=f=440:r=48000", "-t", "2.2", "-c:v", "libx264", "-preset", "veryfast", "-g", "20", "-c:a",
                   "aac", "-movflags", "+frag_keyframe+empty_moov+default_base_moof", "-frag_duration", "250000",
                   d + "/h264.mp4"});
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static QString copyOf(const char* name) {
    const QString to = dir_->path() + "/work-" + name;
    QFile::remove(to);
    QFile::copy(dir_->path() + "/" + name, to);
    return to;
  }
  static QTemporaryDir* dir_;
};
QTemporaryDir* FinishInPlace::dir_ = nullptr;

TEST_F(FinishInPlace, RegularFileWithTheSameSamplesAndMediaUntouched) {
  struct Case {
    const char* file;
    bool soundPackets;
    const char* pictures;  // nb_frames of the finished picture track
    double soundStart;
  };
  // The ProRes file's sound waits 0.1 s, which its fragments tell by a
  // first sample stretched over the wait: the finished file starts the
  // sound there.
  for (const Case& c : {Case{"prores.mov", false, "55", 0.1}, Case{"h264.mp4", true, "55", 0.0}}) {
    SCOPED_TRACE(c.file);
    const QString path = copyOf(c.file);
    const std::vector<std::uint8_t> before = readAll(path);
    ASSERT_GT(before.size(), 20000u) << "ffmpeg wrote no fragmented file";
    const Seen fragmented = seen(path, c.soundPackets);

    std::string error;
    ASSERT_TRUE(finishFragmentsInPlace(path.toStdString(), &error)) << error;
    const std::vector<std::uint8_t> after = readAll(path);

    // The old index and the fragment headers became free space in place;
    // the one index is at the end; every other byte is as it was.
    const auto was = topBoxes(before), now = topBoxes(after);
    ASSERT_EQ(now.size(), was.size() + 1);
    EXPECT_EQ(now.back().type, "moov");
    EXPECT_EQ(now.back().offset, before.size());
    std::vector<bool> typeWord(before.size(), false);
    for (std::size_t i = 0; i < was.size(); ++i) {
      const bool index = was[i].type == "moov" || was[i].type == "moof" || was[i].type == "mfra";
      EXPECT_EQ(now[i].type, index ? "free" : was[i].type) << "box " << i << " " << was[i].type;
      EXPECT_EQ(now[i].offset, was[i].offset);
      for (int k = 4; k < 8; ++k) typeWord[was[i].offset + k] = index;
    }
    std::size_t changed = 0;
    for (std::size_t i = 0; i < before.size(); ++i) changed += before[i] != after[i] && !typeWord[i];
    EXPECT_EQ(changed, 0u);

    const Seen finished = seen(path, c.soundPackets);
    EXPECT_FALSE(fragmented.pictures.isEmpty());
    EXPECT_EQ(finished.pictures.toStdString(), fragmented.pictures.toStdString());
    EXPECT_EQ(finished.sound.toStdString(), fragmented.sound.toStdString());
    EXPECT_EQ(finished.hashes.toStdString(), fragmented.hashes.toStdString());
    EXPECT_EQ(finished.hashes.count("SHA256"), 2);
    EXPECT_EQ(finished.pictureTimes.toStdString(), fragmented.pictureTimes.toStdString());
    EXPECT_NEAR(finished.soundStart, c.soundStart, 0.001);
    EXPECT_NEAR(finished.soundEnd, fragmented.soundEnd, 0.001);
    // Uncompressed sound is indexed frame by frame, as QuickTime files carry it.
    if (!c.soundPackets) {
      const double frames =
          ffprobe({"-select_streams", "a", "-show_entries", "stream=nb_frames", "-of", "csv=p=0", path}).toDouble();
      EXPECT_NEAR(frames, (finished.soundEnd - finished.soundStart) * 48000, 1);
    }
    // A regular index counts its samples, which a fragmented one does not.
    EXPECT_EQ(ffprobe({"-select_streams", "v", "-show_entries", "stream=nb_frames", "-of", "csv=p=0", path}).trimmed(),
              c.pictures);
  }
}

TEST_F(FinishInPlace, TimecodeTrackLastsTheRecording) {
  const QString path = copyOf("prores.mov");
  std::string error;
  ASSERT_TRUE(finishFragmentsInPlace(path.toStdString(), &error)) << error;
  const QString streams =
      ffprobe({"-show_entries", "stream=codec_tag_string,duration:stream_tags=timecode", "-of", "csv=p=0", path});
  EXPECT_TRUE(streams.contains("tmcd,2.2")) << streams.toStdString();
  EXPECT_TRUE(streams.contains("10:00:00:00")) << streams.toStdString();
}

// A finish that stops between its steps, as when the process dies there,
// leaves a file that still opens and plays: the fragment headers are freed
// before the old index, so until the index goes the fragments left before
// the first freed header still play, and after it the new index does.
TEST_F(FinishInPlace, StoppedBetweenItsStepsTheFileStillPlays) {
  const QString original = copyOf("prores.mov");
  int headers = 0;
  for (const TopBox& b : topBoxes(readAll(original)))
    headers += b.type == "moof" || b.type == "mfra";
  ASSERT_GE(headers, 3);
  for (int marked = 0; marked <= headers + 1; ++marked) {
    SCOPED_TRACE(marked);
    const QString path = copyOf("prores.mov");
    brv::enc::stopFinishesAfterForTests(marked);
    std::string error;
    const bool finished = finishFragmentsInPlace(path.toStdString(), &error);
    brv::enc::stopFinishesAfterForTests(-1);
    EXPECT_EQ(finished, marked == headers + 1) << error;
    QProcess probe;
    probe.start("ffprobe",
                {"-v", "error", "-select_streams", "v", "-count_packets", "-show_entries",
                 "stream=codec_name,nb_read_packets", "-of", "csv=p=0", path});
    ASSERT_TRUE(probe.waitForFinished(60000));
    const QString out = QString::fromUtf8(probe.readAllStandardOutput()).trimmed();
    const QString problems = QString::fromUtf8(probe.readAllStandardError()).trimmed();
    EXPECT_EQ(probe.exitCode(), 0) << problems.toStdString();
    EXPECT_TRUE(problems.isEmpty()) << problems.toStdString();
    EXPECT_TRUE(out.startsWith("prores,")) << out.toStdString();
  }
}

// What the finisher cannot do leaves the file exactly as it was.
TEST_F(FinishInPlace, LeavesTheFileAsItWasWhenItCannot) {
  struct Case {
    const char* name;
    std::function<void(const QString& path)> spoil;
  };
  const Case cases[] = {
      {"a regular file, not fragmented",
       [](const QString& path) {
         const QString plain = path + ".plain.mov";
         run("ffmpeg", {"-v", "error", "-i", path, "-map", "0:v", "-map", "0:a", "-c", "copy", plain});
         QFile::remove(path);
         QFile::rename(plain, path);
       }},
      {"a fragment with a box it does not know",
       [](const QString& path) {
         auto b = readAll(path);
         const std::uint64_t at = nth(b, "tfdt", 3);
         ASSERT_GT(at, 0u);
         std::copy_n("sdtp", 4, b.begin() + at + 4);
         writeAll(path, b);
       }},
      {"cut off inside its last media", [](const QString& path) { QFile(path).resize(QFile(path).size() - 5000); }},
      {"a fragment pointing past its media",
       [](const QString& path) {
         auto b = readAll(path);
         const std::uint64_t trun = nth(b, "trun", 2);
         ASSERT_GT(trun, 0u);
         // The data offset of the trun (flags carry it): far beyond the file.
         b[trun + 16] = 0x7f;
         writeAll(path, b);
       }},
      {"negative composition offsets",
       [](const QString& path) {
         QFile::remove(path);
         run("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "testsrc2=size=160x90:rate=25", "-t", "1", "-c:v",
                        "libx264", "-preset", "veryfast", "-f", "mp4", "-movflags",
                        "+frag_keyframe+empty_moov+default_base_moof+negative_cts_offsets", path});
       }},
      {"no room for the index", [](const QString&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = copyOf("prores.mov");
    c.spoil(path);
    const std::vector<std::uint8_t> before = readAll(path);
    ASSERT_FALSE(before.empty());
    const bool full = std::string(c.name) == "no room for the index";
    rlimit old{};
    if (full) {
      // The file may not grow: as a full disk would refuse the index.
      std::signal(SIGXFSZ, SIG_IGN);
      getrlimit(RLIMIT_FSIZE, &old);
      rlimit cap = old;
      cap.rlim_cur = before.size();
      setrlimit(RLIMIT_FSIZE, &cap);
    }
    std::string error;
    const bool ok = finishFragmentsInPlace(path.toStdString(), &error);
    if (full) setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(readAll(path) == before) << "the file was changed: " << error;
  }
}

}  // namespace
