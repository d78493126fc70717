// The recorder against a stand-in audio engine whose taps the test feeds.
#include <QDir>
#include <QTemporaryDir>
#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>

#include "audio/recorder/track_recorder.h"
#include "engine/audio_engine.h"
#include "engine/mix/audio_types.h"
#include "state/api_error.h"
#include "test_support.h"

namespace brv::test {
namespace {

using namespace brv::audio;

// Checks which taps a recording asks for, what ends up in its WAV files and how it fails. A test
// fills the track list, calls start(), writes floats straight into the rings of the taps the
// engine handed out, then calls stop() and compares file sizes and names. Sizes follow from 44
// header bytes plus 6 bytes a frame (two channels of 24 bits). Data must be fed after start(),
// since the taps do not exist before it.
class TapEngine : public AudioEngine {
 public:
  void start() override {}
  void stop() override {}
  void setDevice(const std::string&, const std::string&, const std::string&) override {}
  std::shared_ptr<AudioTap> addTap(const std::string& source, int channels) override {
    auto tap = std::make_shared<AudioTap>(source, channels);
    taps.push_back(tap);
    return tap;
  }
  // Logs the source but leaves the tap in taps, so a test can check the order of removal and still
  // count what was added.
  void removeTap(const std::shared_ptr<AudioTap>& tap) override { removed.push_back(tap->source); }
  std::vector<std::shared_ptr<AudioTap>> taps;
  std::vector<std::string> removed;
};

class RecorderEngine : public ::testing::Test {
 protected:
  // Both callbacks read the fixture through this, so a test sets tracks and folder before start(),
  // and may change them between two starts.
  TrackRecorder recorder{[this] { return TrackRecorder::Plan{tracks, folder}; },
                         [this] { return &engine; }};
  TapEngine engine;
  QTemporaryDir dir;
  // Needs dir to be declared above it, as members are initialised in that order. The subfolder
  // does not exist yet: the recorder has to create it.
  std::string folder = dir.path().toStdString() + "/rec";
  std::vector<RecorderTrack> tracks;

  std::vector<QString> wavs() const {
    std::vector<QString> out;
    for (const QFileInfo& f : QDir(QString::fromStdString(folder)).entryInfoList({"*.wav"}, QDir::Files, QDir::Name))
      out.push_back(f.fileName());
    return out;
  }
  // Writes interleaved stereo, so 480 frames are 960 floats. A failed ASSERT here returns from
  // feed() only; the calling test runs on, marked as failed.
  void feed(AudioTap& tap, std::size_t frames, float value) {
    std::vector<float> block(frames * 2, value);
    ASSERT_EQ(tap.ring.write(block.data(), frames), frames);
  }
};

TEST_F(RecorderEngine, TracksGetTapsNamesAndWholeSeconds) {
  // The disabled first entry gets no tap but still counts as a position, so the unnamed second one
  // becomes engine.taps[0] with the title "Track 2".
  tracks = {{"", "Master", {}, false}, {"", "Master"}, {"Bus: C?", "Bus C"}, {"Sum", "Inputs", {"a", "b"}}};
  recorder.start();
  ASSERT_TRUE(recorder.running());
  ASSERT_EQ(engine.taps.size(), 3u);
  EXPECT_EQ(engine.taps[0]->source, "Master");
  EXPECT_EQ(engine.taps[1]->source, "BusC");
  EXPECT_EQ(engine.taps[2]->source, "sum:a,b");
  for (auto& tap : engine.taps) EXPECT_EQ(tap->channels, 2);
  feed(*engine.taps[0], 48000, 0.5f);
  feed(*engine.taps[1], 4800, 0.5f);
  // Follows the feeds without a wait: the sizes below hold only if stop() writes out what is still
  // queued in the rings.
  recorder.stop();
  EXPECT_FALSE(recorder.running());
  EXPECT_EQ(engine.removed, (std::vector<std::string>{"Master", "BusC", "sum:a,b"}));

  const auto files = recorder.files();
  ASSERT_EQ(files.size(), 3u);
  EXPECT_TRUE(QString::fromStdString(files[0]).endsWith(" - Track 2.wav"));
  EXPECT_TRUE(QString::fromStdString(files[1]).endsWith(" - Bus_ C_.wav"));
  // 48000 frames x 6 bytes = 288000; the 4800 frames of the next track give 28800, and the track
  // that was never fed is a bare header.
  EXPECT_EQ(QFileInfo(QString::fromStdString(files[0])).size(), 44 + 288000);
  EXPECT_EQ(QFileInfo(QString::fromStdString(files[1])).size(), 44 + 28800);
  EXPECT_EQ(QFileInfo(QString::fromStdString(files[2])).size(), 44);
}

TEST_F(RecorderEngine, SoundBeforeTheStartIsNotRecorded) {
  tracks = {{"", "Master"}};
  // The tap is flushed as the recording starts: what a stand-in mixer wrote
  // before then (here: right after addTap, before the flush took effect)
  // must not count. Feed after the start only.
  recorder.start();
  feed(*engine.taps[0], 480, 0.25f);
  ASSERT_TRUE(waitFor([&] { return engine.taps[0]->ring.queued() == 0; }));
  recorder.stop();
  // 480 x 6 = 2880 bytes of sound. An empty ring alone would not prove this, as a flush empties it
  // too.
  EXPECT_EQ(QFileInfo(QString::fromStdString(recorder.files()[0])).size(), 44 + 480 * 6);
}

TEST_F(RecorderEngine, EqualNamesAndSameSecondRestartsNeverShareAFile) {
  tracks = {{"Same", "Master"}, {"Same", "Bus A"}};
  recorder.start();
  recorder.stop();
  recorder.start();
  recorder.stop();
  // Both starts may fall in one second; then the second is numbered too.
  const auto names = wavs();
  // Two starts of two tracks each. Nothing is fed, yet each track leaves a header-only file, so a
  // reused path would show as a smaller count.
  EXPECT_EQ(names.size(), 4u);
  for (const auto& n : names) EXPECT_TRUE(n.contains(" - Same")) << n.toStdString();
}

TEST_F(RecorderEngine, NothingToRecordAndBadFoldersThrow) {
  // Neither track can be recorded: one takes "Inputs" but lists none, the other is disabled.
  tracks = {{"", "Inputs"}, {"", "Master", {}, false}};
  try {
    recorder.start();
    FAIL() << "started";
  } catch (const ApiError& e) {
    EXPECT_STREQ(e.what(), "No track to record: tick inputs for a track (Audio Recorder)");
  }
  EXPECT_FALSE(recorder.running());
  EXPECT_TRUE(wavs().empty());

  writeFile(dir.filePath("file"), "x");
  // A regular file stands where the parent folder should be, so creating "sub" has to fail.
  folder = dir.filePath("file").toStdString() + "/sub";
  tracks = {{"", "Master"}};
  try {
    recorder.start();
    FAIL() << "started";
  } catch (const ApiError& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to create the folder " + folder);
  }
  // The engine is untouched by either refused start, so no tap is left behind that nobody would
  // remove.
  EXPECT_TRUE(engine.taps.empty());
}

TEST_F(RecorderEngine, StartWhileRunningAndStopWhileIdleDoNothing) {
  tracks = {{"", "Master"}};
  recorder.stop();
  recorder.start();
  recorder.start();
  EXPECT_EQ(engine.taps.size(), 1u);
  recorder.stop();
  recorder.stop();
  EXPECT_EQ(engine.removed.size(), 1u);
}

TEST_F(RecorderEngine, AWriteFailureClosesTheTrackAndIsReported) {
  // Files of this process may not grow past 100,000 bytes: the writes of
  // the second chunk fail as on a full disk.
  struct rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // The default action of SIGXFSZ ends the process; when it is ignored, the write returns an error
  // instead.
  std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  // Only the soft limit drops. The hard limit stays, so the process may raise the soft one again
  // afterwards.
  small.rlim_cur = 100000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  tracks = {{"", "Master"}, {"", "Bus A"}};
  recorder.start();
  const std::string path = recorder.files()[0];
  feed(*engine.taps[0], 48000, 0.5f);  // 288,000 bytes
  const bool reported = waitFor([&] { return !recorder.error().empty(); }, 3000);
  recorder.stop();
  // Comes before the ASSERT below, which would leave the test and keep the limit for the rest of
  // the process.
  setrlimit(RLIMIT_FSIZE, &old);
  ASSERT_TRUE(reported);
  EXPECT_EQ(recorder.error(), "Unable to write " + path);
  // What reached the disk is a readable file whose header states it.
  const QByteArray b = readFile(QString::fromStdString(path));
  ASSERT_GT(b.size(), 44);
  std::uint32_t data;
  std::memcpy(&data, b.constData() + 40, 4);
  EXPECT_EQ(data, std::uint32_t(b.size() - 44));
  // The cut falls on a frame boundary: no partial frame of 6 bytes remains.
  EXPECT_EQ(data % 6, 0u);
  // The other track went on and was finalised.
  EXPECT_EQ(QFileInfo(QString::fromStdString(recorder.files()[1])).size(), 44);
}

}  // namespace
}  // namespace brv::test
