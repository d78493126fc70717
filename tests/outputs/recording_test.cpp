#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>
#include <algorithm>
#include <chrono>
#include <thread>

#include "app/store.h"
#include "ffmpeg_helpers.h"
#include "net/tcp_client.h"
#include "net/xml_state.h"
#include "outputs/manager/outputs.h"
#include "outputs/record/file_names.h"
#include "state/api_error.h"
#include "state/settings_recording.h"
#include "synthetic_feed.h"
#include "test_support.h"

using namespace brv;

namespace {

RecorderSettings smallRecorder(bool enabled, const std::string& filename = "capture.mp4") {
  RecorderSettings r;
  r.enabled = enabled;
  r.size = "320x180";
  r.frameRate = "";
  r.filename = filename;
  r.hwEncoder = false;
  return r;
}

class Recording : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& s = Store::get().settings;
    s.recording.folder = dir.path().toStdString();
    s.recording.recorders = {smallRecorder(false)};
    s.recording.wavRecord = false;
    s.recording.filenameFormat = RecordingSettings().filenameFormat;
    s.display.frameRate = "PAL 25p";
    Store::get().production.outputStatus = {};
    out::recordingClock() = [] { return QDateTime(QDate(2026, 12, 15), QTime(16, 31, 35)); };
  }
  void TearDown() override {
    Outputs::get().stopRecording();
    test::waitFor([] { return Outputs::get().stopping().empty(); }, 10000);
    Outputs::get().hooks.viewKind = nullptr;
    out::recordingClock() = nullptr;
  }
  static bool recordingLogged(const std::string& text) {
    const auto& log = Outputs::get().log();
    return std::any_of(log.begin(), log.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
  }
  void finish(test::SyntheticFeed& feed) {
    Outputs::get().stopRecording();
    feed.run(3000, 25, [] { return Outputs::get().stopping().empty(); });
  }
  std::string file(const char* name) const { return dir.filePath(name).toStdString(); }
  static QString probe(const std::string& path, const char* entries) {
    return test::ffprobe({"-show_entries", entries, "-of", "csv=p=0", QString::fromStdString(path)}).trimmed();
  }

  QTemporaryDir dir;
};

}  // namespace

TEST_F(Recording, DisabledRecorderOneRecordsWithItsWavFile) {
  auto& o = Outputs::get();
  test::SyntheticFeed feed(o);
  Store::get().settings.recording.wavRecord = true;
  o.startRecording();
  const auto first = o.entriesOf("record");
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(o.entriesOf("wav").size(), 1u);
  EXPECT_TRUE(o.entriesOf("record2").empty());
  EXPECT_TRUE(Store::get().production.outputStatus.recording);
  EXPECT_GT(Store::get().production.outputStatus.recordingStart, 0);
  const std::string mp4 = file("capture - 15 December 2026 - 04-31-35 PM.mp4");
  EXPECT_EQ(first[0]->file, mp4);
  EXPECT_TRUE(recordingLogged("Recording to " + mp4));
  feed.run(1200, 25);
  o.startRecording();  // already recording: nothing changes
  EXPECT_EQ(o.entriesOf("record"), first);
  finish(feed);
  EXPECT_FALSE(Store::get().production.outputStatus.recording);
  EXPECT_EQ(probe(mp4, "stream=codec_name,width"), "h264,320\naac");
  EXPECT_EQ(probe(file("capture - 15 December 2026 - 04-31-35 PM.wav"), "stream=codec_name"), "pcm_s16le");
}

// An output is judged by the pictures the show handed it. A show too slow
// for its rate (5 pictures a second of 25) into an encoder too slow for the
// output's rate: every picture given is written, the file lasts as long as
// the recording ran, and the show's lag is said instead of a failure. The
// same encoder fed at the full rate writes under half of what it is given:
// that is a failure, told alike by the state, the state document and the
// log.
TEST_F(Recording, AnOutputIsJudgedByThePicturesItWasGiven) {
  auto& o = Outputs::get();
  // Each picture takes the encoder two and a half of the output's periods.
  o.hooks.sessionMade = [](enc::Session& session) {
    session.onPictureEncoded = [](std::int64_t) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    };
  };
  struct Case {
    const char* name;
    double feedFps;
    int queue;  // pictures waiting for the encoder at most
    bool fails;
  };
  for (const Case& c : {Case{"slow.mp4", 5, 10, false}, Case{"full.mp4", 25, 2, true}}) {
    SCOPED_TRACE(c.name);
    test::SyntheticFeed feed(o);
    Store::get().settings.recording.recorders = {smallRecorder(false, c.name)};
    Store::get().settings.recording.memoryBuffer = c.queue;
    o.startRecording();
    const auto entry = o.entriesOf("record").at(0);
    feed.run(2000, c.feedFps);
    const enc::SessionStats running = entry->session->stats();
    finish(feed);
    ASSERT_TRUE(o.stopping().empty());
    const enc::SessionStats s = entry->session->stats();
    EXPECT_GE(s.given, running.given);
    const auto& error = Store::get().production.outputStatus.recordingError;
    const std::string& last = o.log().back();
    if (!c.fails) {
      EXPECT_EQ(s.written, s.given) << last;
      EXPECT_FALSE(error.has_value()) << *error;
      EXPECT_NE(last.find("Recording finished: "), std::string::npos) << last;
      EXPECT_NE(last.find("the show made only " + std::to_string(s.given) + " pictures in "),
                std::string::npos)
          << last;
      EXPECT_NE(
          last.find(" a second of its 25); " + std::to_string(s.written) + " of them were written"),
          std::string::npos)
          << last;
      // The slots the encoder could not take in time hold the picture
      // before: the file is as long as the output periods the recording
      // made from its first picture to its stop (fewer on a busy machine,
      // whose first picture comes later), many more than the pictures.
      const double seconds = probe(entry->file, "format=duration").toDouble();
      const std::int64_t slots = s.frames + s.dropped;
      EXPECT_GT(slots, 2 * s.written) << last;
      EXPECT_NEAR(seconds, static_cast<double>(slots) / 25, 1.5 / 25) << last;
    } else {
      EXPECT_LT(s.written * 2, s.given) << last;
      ASSERT_TRUE(error.has_value()) << last;
      EXPECT_TRUE(error->starts_with("only " + std::to_string(s.written) + " of the " +
                                     std::to_string(s.given) + " pictures it was given in 00:00:0"))
          << *error;
      EXPECT_TRUE(error->ends_with(" were written: the encoder did not keep up")) << *error;
      EXPECT_NE(last.find("Recording failed: " + entry->file), std::string::npos) << last;
      EXPECT_NE(last.find(*error), std::string::npos) << last;
      EXPECT_NE(net::stateToXml().find("error=\"" + *error), std::string::npos);
      EXPECT_FALSE(probe(entry->file, "stream=codec_name").isEmpty()) << "what was written stays";
    }
  }
  o.hooks.sessionMade = nullptr;
  Store::get().settings.recording.memoryBuffer = RecordingSettings().memoryBuffer;
}

// A recording that never got a picture (nothing rendered, as on a machine
// too busy to hand it one) ends as a failure with its reason in the state
// document, and the file it left is removed, for an MP4, a VC-3 and a
// ProRes recorder alike (the MOV holds a header without a picture).
TEST_F(Recording, ARecordingThatWroteNoPictureEndsAsAFailure) {
  auto& o = Outputs::get();
  RecorderSettings vc3 = smallRecorder(false, "vc3.mxf");
  vc3.size = "1280x720";
  vc3.format = "FFMPEG";
  vc3.ffmpegCodec = "VC-3";
  RecorderSettings prores = vc3;
  prores.filename = "prores.mov";
  prores.ffmpegCodec = "ProRes";
  for (const RecorderSettings& recorder : {smallRecorder(false), vc3, prores}) {
    SCOPED_TRACE(recorder.filename);
    Store::get().settings.recording.recorders = {recorder};
    o.startRecording();
    ASSERT_EQ(o.entriesOf("record").size(), 1u);
    const std::string path = o.entriesOf("record")[0]->file;
    EXPECT_FALSE(Store::get().production.outputStatus.recordingError);
    test::waitFor([] { return false; }, 1500);
    o.stopRecording();
    ASSERT_TRUE(test::waitFor([&] { return o.stopping().empty(); }));
    const auto& error = Store::get().production.outputStatus.recordingError;
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->find("no picture was written in 00:00:0"), std::string::npos) << *error;
    EXPECT_TRUE(recordingLogged("Recording failed: " + path));
    // Whatever its container writes before a picture, no file is left.
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(path))) << path;
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty()) << dir.path().toStdString();
    EXPECT_NE(net::stateToXml().find("error=\"" + *error), std::string::npos);
  }
  // The next recording starts without the old reason and, fed, succeeds.
  test::SyntheticFeed feed(o);
  Store::get().settings.recording.recorders = {smallRecorder(false)};
  o.startRecording();
  EXPECT_FALSE(Store::get().production.outputStatus.recordingError);
  feed.run(1200, 25);
  finish(feed);
  EXPECT_FALSE(Store::get().production.outputStatus.recordingError);
  EXPECT_TRUE(recordingLogged("Recording finished: "));
}

// A recording an error stopped ends as failed in the log as in the state,
// however many pictures it wrote; what it wrote stays.
TEST_F(Recording, ARecordingAnErrorStoppedIsLoggedAsFailed) {
  auto& o = Outputs::get();
  test::SyntheticFeed feed(o);
  o.startRecording();
  const auto entry = o.entriesOf("record").at(0);
  feed.run(1200, 25);
  o.onError(entry->id, "Unable to write the file (No space left on device)", true, -1);
  EXPECT_FALSE(Store::get().production.outputStatus.recording);
  feed.run(3000, 25, [&] { return o.stopping().empty(); });
  ASSERT_TRUE(o.stopping().empty());
  EXPECT_EQ(Store::get().production.outputStatus.recordingError,
            "Unable to write the file (No space left on device)");
  const std::string& last = o.log().back();
  EXPECT_TRUE(last.find("Recording failed: " + entry->file) != std::string::npos) << last;
  EXPECT_TRUE(last.ends_with("): Unable to write the file (No space left on device)")) << last;
  EXPECT_EQ(probe(entry->file, "stream=codec_name"), "h264\naac");
}

// The WAV file takes recorder 1's name however long its start took (a
// clock that moves a second each time it is read) and whatever number
// recorder 1's file was given, at the start and at a split.
TEST_F(Recording, TheWavFileTakesRecorderOnesName) {
  auto& o = Outputs::get();
  test::SyntheticFeed feed(o);
  int reads = 0;
  out::recordingClock() = [&] { return QDateTime(QDate(2026, 12, 15), QTime(16, 31, 35)).addSecs(reads++); };
  Store::get().settings.recording.wavRecord = true;
  Store::get().settings.recording.filenameFormat = "{0} - {1:hh-mm-ss}";
  test::writeFile(dir.filePath("capture - 04-31-35.mp4"), "taken");
  o.startRecording();
  const auto base = [](const std::string& path) { return path.substr(0, path.rfind('.')); };
  ASSERT_EQ(o.entriesOf("record").size(), 1u);
  ASSERT_EQ(o.entriesOf("wav").size(), 1u);
  const std::string mp4 = o.entriesOf("record")[0]->file;
  EXPECT_EQ(mp4, file("capture - 04-31-35 2.mp4"));
  EXPECT_EQ(o.entriesOf("wav")[0]->file, base(mp4) + ".wav");
  feed.run(400, 25);
  o.splitRecording(0);
  ASSERT_EQ(o.entriesOf("record").size(), 1u);
  ASSERT_EQ(o.entriesOf("wav").size(), 1u);
  EXPECT_NE(o.entriesOf("record")[0]->file, mp4);
  EXPECT_EQ(o.entriesOf("wav")[0]->file, base(o.entriesOf("record")[0]->file) + ".wav");
  feed.run(400, 25);
  finish(feed);
}

TEST_F(Recording, TwoRecordersWithOneNameWriteTwoFiles) {
  auto& o = Outputs::get();
  test::SyntheticFeed feed(o);
  Store::get().settings.recording.recorders = {smallRecorder(true), smallRecorder(true)};
  o.startRecording();
  const auto first = o.entriesOf("record"), second = o.entriesOf("record2");
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(first[0]->file, file("capture - 15 December 2026 - 04-31-35 PM.mp4"));
  EXPECT_EQ(second[0]->file, file("capture - 15 December 2026 - 04-31-35 PM 2.mp4"));
  feed.run(800, 25);
  finish(feed);
  for (const auto& f : {first[0]->file, second[0]->file}) EXPECT_EQ(probe(f, "stream=codec_name"), "h264\naac") << f;
}

// What a crash leaves of an MP4 recording of either kind: the file as it
// is while recording holds all but about its last second.
TEST_F(Recording, AnMp4WhileRecordingHoldsAllButItsLastSecond) {
  for (const bool faultTolerant : {false, true}) {
    SCOPED_TRACE(faultTolerant ? "fault tolerant" : "plain");
    auto& o = Outputs::get();
    test::SyntheticFeed feed(o);
    RecorderSettings recorder = smallRecorder(true, faultTolerant ? "tolerant.mp4" : "plain.mp4");
    recorder.faultTolerant = faultTolerant;
    Store::get().settings.recording.recorders = {recorder};
    o.startRecording();
    const auto entry = o.entriesOf("record").at(0);
    const std::string path = entry->file;
    const auto started = std::chrono::steady_clock::now();
    feed.run(4000, 25);
    const double ran = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // What the encoder handed to the file so far: a loaded machine encodes
    // behind the feed, and the file can only hold what was encoded.
    const double encoded = static_cast<double>(entry->session->stats().frames) / 25.0;
    const QStringList times = test::ffprobe({"-select_streams", "v:0", "-show_entries", "packet=pts_time", "-of",
                                             "csv=p=0", QString::fromStdString(path)})
                                  .split('\n', Qt::SkipEmptyParts);
    const double held = times.isEmpty() ? 0 : times.last().toDouble() + 0.04;
    EXPECT_GE(held, encoded - 1.0) << "of " << encoded << " s encoded, " << ran << " s fed";
    EXPECT_GT(encoded, 0);
    finish(feed);
    // A clean stop leaves a plain MP4 with its index first; a fault-tolerant
    // one stays in fragments.
    std::vector<std::string> boxes;  // the top-level boxes in file order
    const QByteArray bytes = test::readFile(QString::fromStdString(path));
    for (qsizetype at = 0; at + 8 <= bytes.size();) {
      const auto size = qFromBigEndian<quint32>(bytes.constData() + at);
      boxes.push_back(bytes.mid(at + 4, 4).toStdString());
      if (size < 8) break;
      at += size;
    }
    const auto moov = std::find(boxes.begin(), boxes.end(), "moov");
    EXPECT_TRUE(moov != boxes.end() && moov < std::find(boxes.begin(), boxes.end(), "mdat"));
    EXPECT_EQ(std::count(boxes.begin(), boxes.end(), "moof") > 0, faultTolerant);
    EXPECT_EQ(probe(path, "stream=codec_name"), "h264\naac");
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(path + ".rewrite")));
  }
}

TEST_F(Recording, SplitStartsTheNewFileBeforeItStopsTheOld) {
  auto& o = Outputs::get();
  test::SyntheticFeed feed(o);
  Store::get().settings.recording.recorders[0].newFileEvery = "15 minutes";
  o.startRecording();
  EXPECT_TRUE(o.splitTimerActive(0));
  const auto old = o.entriesOf("record").at(0);
  feed.run(600, 25);
  o.splitRecording(0);
  const auto now = o.entriesOf("record");
  ASSERT_EQ(now.size(), 1u);
  EXPECT_NE(now[0], old);
  EXPECT_TRUE(old->session->stop.load());
  // The old session still holds its name while it closes: the new one is numbered.
  EXPECT_EQ(now[0]->file, file("capture - 15 December 2026 - 04-31-35 PM 2.mp4"));
  feed.run(800, 25);
  finish(feed);
  EXPECT_FALSE(o.splitTimerActive(0));
  for (const auto& f : {old->file, now[0]->file}) EXPECT_EQ(probe(f, "stream=codec_name"), "h264\naac") << f;
}

TEST_F(Recording, FailedStartsLeaveNothingHalfDone) {
  auto& o = Outputs::get();
  test::SyntheticFeed feed(o);
  auto second = smallRecorder(true, "second.mp4");
  second.source = "Broken";
  Store::get().settings.recording.recorders.push_back(second);
  o.hooks.viewKind = [](const std::string& name, int) {
    if (name == "Broken") throw ApiError("no such view");
    return ViewKind{};
  };
  // Recorder 2 fails after recorder 1 started: recorder 1 is stopped again.
  EXPECT_THROW(o.startRecording(), ApiError);
  EXPECT_TRUE(o.entriesOf("record").empty());
  EXPECT_FALSE(Store::get().production.outputStatus.recording);

  // A split whose new file fails keeps the old file recording.
  Store::get().settings.recording.recorders.pop_back();
  o.startRecording();
  const auto old = o.entriesOf("record").at(0);
  Store::get().settings.recording.recorders[0].source = "Broken";
  o.splitRecording(0);
  EXPECT_EQ(o.entriesOf("record"), std::vector<Outputs::EntryPtr>{old});
  EXPECT_FALSE(old->session->stop.load());
  EXPECT_TRUE(recordingLogged("New file: no such view"));
}

TEST_F(Recording, ServedStreamIsNeverSplitAndEmptyFolderFails) {
  auto& o = Outputs::get();
  auto& rec = Store::get().settings.recording;
  rec.recorders[0].format = "WMV Streaming";
  rec.recorders[0].httpPort = static_cast<int>(test::freeLoopbackPort());
  rec.recorders[0].newFileEvery = "15";
  o.startRecording();
  const auto served = o.entriesOf("record");
  ASSERT_EQ(served.size(), 1u);
  EXPECT_TRUE(served[0]->file.empty());
  EXPECT_TRUE(o.splitTimerActive(0));
  o.splitRecording(0);
  EXPECT_EQ(o.entriesOf("record"), served);
  EXPECT_FALSE(o.splitTimerActive(0)) << "nothing to split stops the timer";
  o.stopRecording();

  rec.folder.clear();
  try {
    o.startRecording();
    FAIL() << "started without a folder";
  } catch (const ApiError& e) {
    EXPECT_STREQ(e.what(), "Unable to create the recording folder ");
  }
}
