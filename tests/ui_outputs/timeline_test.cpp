/*
 * Follows a take on its way to editing documents: the frame rate becomes an exact fraction, the
 * switch log becomes cuts in whole frames, the files are ordered and measured, and the result is
 * written as FCPXML and Premiere XML. Most tests replace file measuring with a table of frame
 * counts, so the media paths need not exist. The document tests compare against golden files and
 * run xmllint and python3, and the last test makes real recordings with ffmpeg; these tools must
 * be installed.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <map>

#include "engine/engine_test_support.h"
#include "test_support.h"
#include "ui/outputs/timeline/take.h"
#include "ui/outputs/timeline/timeline.h"

using namespace brv;
using namespace brv::nle;

namespace {

TakeFile camera(const std::string& name, const std::string& path, const std::string& key, bool audio = true) {
  TakeFile f;
  f.name = name;
  f.path = path;
  f.inputKey = key;
  f.video = true;
  f.audio = audio;
  return f;
}

// An empty bus stands for a sound file that belongs to no bus; such files sort behind the buses.
TakeFile sound(const std::string& name, const std::string& path, const std::string& bus, int channels = 2) {
  TakeFile f;
  f.name = name;
  f.path = path;
  f.bus = bus;
  f.video = false;
  f.audio = true;
  f.audioChannels = channels;
  return f;
}

// Frame counts by path instead of measuring files.
FrameProbe lengths(std::map<std::string, int64_t> frames) {
  // The map is captured by value because the probe is used after the argument is gone. A path not
  // listed gives -1, the same answer probeFrames gives for a file it cannot measure. The rate is
  // ignored, as the counts are already timeline frames.
  return [frames](const QString& path, const TimelineRate&) {
    const auto it = frames.find(path.toStdString());
    return it == frames.end() ? int64_t{-1} : it->second;
  };
}

QByteArray readAll(const QString& path) {
  QFile f(path);
  // A file that cannot be opened reads as empty, so a missing golden document shows up as a
  // mismatch.
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Exit code and standard output of a tool.
std::pair<int, QString> runTool(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  // Also taken when the tool cannot be started; -1 then fails the caller's check for exit code 0.
  if (!p.waitForFinished(60000)) return {-1, {}};
  return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput())};
}

// Points into the source tree, so rewriting golden documents changes the sources and not a build
// folder.
QString goldenPath(const QString& name) { return QString(BRV_SOURCE_DIR) + "/tests/ui/data/timeline/" + name; }

}  // namespace

TEST(TimelineRate, ChosenFromTheTakesFrameRate) {
  struct Case {
    double fps;
    int64_t num, scale;
    int32_t base;
    bool ntsc;
  };
  // A frame lasts num/scale seconds, 1001/30000 for 29.97. Rates close to an NTSC one snap to it,
  // as 29.975 does, and rates below one frame per second, zero included, become 1.
  for (const Case& c : {Case{29.97, 1001, 30000, 30, true}, Case{29.975, 1001, 30000, 30, true},
                        Case{30000.0 / 1001, 1001, 30000, 30, true}, Case{23.976, 1001, 24000, 24, true},
                        Case{59.94, 1001, 60000, 60, true}, Case{30, 1, 30, 30, false}, Case{25, 1, 25, 25, false},
                        Case{50, 1, 50, 50, false}, Case{0.4, 1, 1, 1, false}, Case{0, 1, 1, 1, false}}) {
    const TimelineRate r = rateFor(c.fps);
    EXPECT_EQ(r.frameDurationNum, c.num) << c.fps;
    EXPECT_EQ(r.timescale, c.scale) << c.fps;
    EXPECT_EQ(r.timebase, c.base) << c.fps;
    EXPECT_EQ(r.ntsc, c.ntsc) << c.fps;
  }
  // 10 s times 30000/1001 is 299.7 frames, which rounds to the nearest whole frame.
  EXPECT_EQ(msToFrames(10000, rateFor(29.97)), 300);  // 299.7
}

TEST(ProgramEdit, CutsFollowTheProgramLog) {
  const std::vector<TakeFile> video = {camera("A", "/a", "ka"), camera("B", "/b", "kb")};
  TakeFile program = camera("Output", "/o", "");
  // Used in one case, as file index 2. There a stretch on an unrecorded input shows this
  // recording, whereas without it the previous angle is held.
  program.program = true;
  const TimelineRate pal = rateFor(25);
  using Cuts = std::vector<EditSegment>;
  struct Case {
    const char* what;
    std::vector<TakeFile> files;
    std::vector<ProgramSwitch> log;
    Cuts cuts;
  };
  // A cut is file index, first frame and end frame, the end not included. At 25 fps a frame lasts
  // 40 ms, so 5000 and 5010 ms (125.25) both land on frame 125 and the stretch between them has no
  // frame. Likewise 9000 ms is frame 225, while 20000 ms would be 500 and is held to 250.
  const Case cases[] = {
      {"a cut too short to show is skipped and its neighbours merge",
       video,
       {{0, "ka"}, {5000, "kb"}, {5010, "ka"}},
       {{0, 0, 250}}},
      {"plain cuts", video, {{0, "ka"}, {2000, "kb"}, {4000, "ka"}}, {{0, 0, 50}, {1, 50, 100}, {0, 100, 250}}},
      {"an input not recorded keeps the angle shown before", video, {{0, "kb"}, {4000, "x"}}, {{1, 0, 250}}},
      {"an empty key with nothing before shows the first angle", video, {{0, ""}, {4000, "kb"}},
       {{0, 0, 100}, {1, 100, 250}}},
      {"an input not recorded shows the program recording", {video[0], video[1], program},
       {{0, "ka"}, {4000, ""}}, {{0, 0, 100}, {2, 100, 250}}},
      {"switches past the end are clamped", video, {{0, "ka"}, {9000, "kb"}, {20000, "ka"}}, {{0, 0, 225}, {1, 225, 250}}},
      {"no log gives one cut", video, {}, {{0, 0, 250}}},
  };
  for (const Case& c : cases) EXPECT_EQ(programEdit(c.log, c.files, 250, pal), c.cuts) << c.what;
}

TEST(BuildTimeline, OrdersSoundFilesAndMeasuresLengths) {
  Take take;
  take.fps = 25;
  take.endMs = 10000;  // 250 frames
  // Given out of order on purpose: Master has to come first, then the other bus, then the sound
  // without a bus.
  take.files = {sound("Bus B", "/bb.wav", "BusB"), camera("A", "/a.mp4", "ka"), sound("A (WAV)", "/a.wav", ""),
                sound("Master", "/m.wav", "Master"), camera("Unreadable", "/bad.mp4", "kb")};
  take.switches = {{0, "ka"}};
  Timeline t;
  QString error;
  // Two of the five paths have a length; the other three probe as -1.
  ASSERT_TRUE(buildTimeline(take, &t, &error, lengths({{"/a.mp4", 200}, {"/m.wav", 260}})));
  ASSERT_EQ(t.audio.size(), 3u);
  EXPECT_EQ(t.audio[0].name, "Master");
  EXPECT_EQ(t.audio[1].name, "Bus B");
  EXPECT_EQ(t.audio[2].name, "A (WAV)");
  EXPECT_EQ(t.videoFrames, (std::vector<int64_t>{200, 250}));  // an unreadable file lasts the take
  // Master keeps its measured 260 frames although it outlasts the take. The timeline's length
  // stays at the take's 250.
  EXPECT_EQ(t.audioFrames, (std::vector<int64_t>{260, 250, 250}));
  EXPECT_EQ(t.length, 250);
  // Listed with pictures first, then sound in its sorted order and not in the order of the take.
  EXPECT_EQ(t.unmeasured, (QStringList{"/bad.mp4", "/bb.wav", "/a.wav"}));

  take.files = {sound("Master", "/m.wav", "Master")};
  EXPECT_FALSE(buildTimeline(take, &t, &error, lengths({})));
  EXPECT_EQ(error, "The ZiredAvazoz take has no video recordings");
  EXPECT_TRUE(writeTimelines(take, &error).isEmpty());
}

// The documents of two takes against documents checked by hand; both are
// valid by the formats' grammars and tell the same cuts.
TEST(TimelineDocuments, MatchTheGoldenDocuments) {
  QTemporaryDir dir;
  struct Case {
    const char* golden;
    Take take;
    std::map<std::string, int64_t> frames;
  };
  Take film;
  // Times are chosen to fall on whole frames at 24000/1001: 2002 ms is frame 48, 4004 ms is 96 and
  // the end, 10010 ms, is 240.
  film.fps = 23.976;
  film.endMs = 10010;
  // The quotes, ampersands and angle brackets here and in the file names must come out escaped for
  // the XML to stay valid.
  film.name = "Show & \"Tell\" <1>";
  film.files = {camera("Cam 'A' & <1>", "/takes/Cam A & B.mp4", "ka"),
                camera("Cam B", "/takes/Cam B.mp4", "kb", false), sound("Bus A", "/takes/Bus A.wav", "BusA"),
                sound("Master", "/takes/Master.wav", "Master")};
  film.switches = {{0, "ka"}, {2002, "kb"}, {4004, "ka"}};
  Take fifty;
  fifty.fps = 50;
  fifty.endMs = 6000;
  fifty.width = 1280;
  fifty.height = 720;
  fifty.name = "Fifty";
  fifty.files = {camera("One", "/t/one.mp4", "k1"), camera("Two", "/t/two.mp4", "k2"),
                 sound("Mono", "/t/mono.wav", "", 1)};
  fifty.switches = {{0, "k1"}, {2000, "k2"}, {4000, "k1"}};
  // Cam B stops two frames before the film's 240, and the film's sound files are left out so that
  // they take its full length. In the other take the sound runs 20 frames past the end at 300.
  const Case cases[] = {{"film", film, {{"/takes/Cam A & B.mp4", 240}, {"/takes/Cam B.mp4", 238}}},
                        {"fifty", fifty, {{"/t/one.mp4", 300}, {"/t/two.mp4", 300}, {"/t/mono.wav", 320}}}};
  // Cut times in seconds as the checking tool prints them. A new case needs an entry here, since
  // at() throws for an unknown name.
  const std::map<std::string, QString> cutLists = {
      {"film", "V1 0.000 2.002\nV2 2.002 4.004\nV1 4.004 10.010\n"},
      {"fifty", "V1 0.000 2.000\nV2 2.000 4.000\nV1 4.000 6.000\n"}};
  for (const Case& c : cases) {
    Timeline t;
    QString error;
    ASSERT_TRUE(buildTimeline(c.take, &t, &error, lengths(c.frames)));
    const QString fcp = dir.filePath(QString(c.golden) + ".fcpxml");
    const QString premiere = dir.filePath(QString(c.golden) + ".xml");
    ASSERT_TRUE(writeFcpxml(t, fcp, &error)) << error.toStdString();
    ASSERT_TRUE(writePremiereXml(t, premiere, &error)) << error.toStdString();
    // Replaces the golden documents with the ones just written. QFile::copy does not overwrite, so
    // the old ones go first. The comparisons below then match by construction, leaving the
    // grammars and the cut lists as the real checks of that run.
    if (qEnvironmentVariableIsSet("BRV_WRITE_GOLDEN")) {
      QFile::remove(goldenPath(QString(c.golden) + ".fcpxml"));
      QFile::remove(goldenPath(QString(c.golden) + ".xml"));
      QFile::copy(fcp, goldenPath(QString(c.golden) + ".fcpxml"));
      QFile::copy(premiere, goldenPath(QString(c.golden) + ".xml"));
    }
    EXPECT_EQ(readAll(fcp).toStdString(), readAll(goldenPath(QString(c.golden) + ".fcpxml")).toStdString())
        << c.golden;
    EXPECT_EQ(readAll(premiere).toStdString(), readAll(goldenPath(QString(c.golden) + ".xml")).toStdString())
        << c.golden;
    const QString grammars = QString(BRV_SOURCE_DIR) + "/tests/ui/data/timeline/";
    EXPECT_EQ(runTool("xmllint", {"--noout", "--relaxng", grammars + "fcpxml.rng", fcp}).first, 0) << c.golden;
    EXPECT_EQ(runTool("xmllint", {"--noout", "--relaxng", grammars + "xmeml.rng", premiere}).first, 0) << c.golden;
    // Reads both documents together and prints one cut list, so the two formats have to agree.
    const auto [code, cuts] = runTool("python3", {QString(BRV_SOURCE_DIR) + "/tools/timeline_check.py", fcp, premiere});
    EXPECT_EQ(code, 0) << c.golden;
    EXPECT_EQ(cuts, cutLists.at(c.golden)) << c.golden;
  }
}

TEST(TimelineDocuments, FailedWritesKeepOlderDocuments) {
  QTemporaryDir dir;
  Take take;
  take.fps = 25;
  take.endMs = 4000;
  take.folder = dir.filePath("missing");
  take.name = "T";
  take.files = {camera("A", "/nowhere/a.mp4", "ka")};
  QString error;
  EXPECT_TRUE(writeTimelines(take, &error).isEmpty());
  // With the folder missing neither document can be written; the error names the FCPXML one.
  EXPECT_EQ(error, "Unable to write " + fcpxmlPath(take));

  take.folder = dir.path();
  ASSERT_TRUE(QDir().mkpath(premierePath(take)));  // a folder in the Premiere document's place
  error.clear();
  // A failure on the second document does not take back the first: the returned list holds what
  // was written, and the error names the other.
  EXPECT_EQ(writeTimelines(take, &error), QStringList{fcpxmlPath(take)});
  EXPECT_EQ(error, "Unable to write " + premierePath(take));
  ASSERT_TRUE(QDir().rmdir(premierePath(take)));
  // Cleared so that the check below sees just what this call reports.
  error.clear();
  // The FCPXML document exists by now, so this also shows that an older one is replaced.
  EXPECT_EQ(writeTimelines(take, &error).size(), 2);
  EXPECT_TRUE(error.isEmpty());
}

// Real recordings: a 25 fps file in a 50 fps take spans twice its frames,
// a sound file is measured by its duration, and a file that is no
// recording cannot be measured.
TEST(ProbeFrames, MeasuresRecordingsAtTheTimelineRate) {
  QTemporaryDir dir;
  const QString video = dir.filePath("cam 25.mp4");
  const QString wav = dir.filePath("bus.wav");
  const auto ffmpeg = [](const QStringList& args) {
    QProcess p;
    // -y lets ffmpeg overwrite without asking, since a question would stall the process until the
    // time limit.
    p.start("ffmpeg", QStringList{"-v", "error", "-y"} + args);
    return p.waitForFinished(120000) && p.exitCode() == 0;
  };
  ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x36:rate=25:duration=2", "-pix_fmt", "yuv420p", video}));
  ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "sine=duration=3:sample_rate=48000", wav}));
  ASSERT_TRUE(test::writeFile(dir.filePath("junk.mp4"), "not a recording"));
  EXPECT_EQ(probeFrames(video, rateFor(25)), 50);
  // Two seconds of picture are 50 frames at the file's own rate, but 100 on a 50 fps timeline.
  EXPECT_EQ(probeFrames(video, rateFor(50)), 100);
  // Sound has no frames of its own: 3 s at 25 fps gives 75.
  EXPECT_EQ(probeFrames(wav, rateFor(25)), 75);
  EXPECT_EQ(probeFrames(dir.filePath("junk.mp4"), rateFor(25)), -1);
  EXPECT_EQ(probeFrames(dir.filePath("absent.mp4"), rateFor(25)), -1);
}
