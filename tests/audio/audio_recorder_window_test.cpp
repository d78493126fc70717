// The Audio Recorder window on the offscreen platform.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "app/paths.h"
#include "app/store.h"
#include "audio/recorder/track_recorder.h"
#include "audio/recorder/ui/audio_recorder_functions.h"
#include "audio/recorder/ui/audio_recorder_window.h"
#include "engine/audio_engine.h"
#include "engine/catalog/function_engine.h"
#include "engine/engine.h"
#include "test_support.h"

namespace brv::test {
namespace {

class NoSoundEngine : public AudioEngine {
 public:
  void start() override {}
  void stop() override {}
  void setDevice(const std::string&, const std::string&, const std::string&) override {}
};

class AudioRecorderWindowTest : public ::testing::Test {
 protected:
  AudioRecorderWindowTest() {
    // The store writes the settings file after a change: keep it here.
    Paths::setDataDirOverride(dir.filePath("data"));
    audio::saveTracks({audio::RecorderTrack("Main", "Master")}, dir.path().toStdString());
  }
  QTemporaryDir dir;
  NoSoundEngine engine;
  audio::TrackRecorder recorder{[this] {
                                  return audio::TrackRecorder::Plan{audio::loadTracks(),
                                                                    dir.path().toStdString()};
                                },
                                [this] { return &engine; }};
};

bool rowLocked(QWidget* row) { return !row->findChild<QCheckBox*>()->isEnabled(); }

TEST_F(AudioRecorderWindowTest, AddStopsAtSixteenTracks) {
  AudioRecorderWindow w(recorder, Engine::get().functions());
  ASSERT_EQ(w.rows().size(), 1u);
  for (int i = 0; i < 15; ++i) w.addButton()->click();
  EXPECT_EQ(w.rows().size(), 16u);
  EXPECT_FALSE(w.addButton()->isEnabled());
  EXPECT_EQ(w.tracks().back().name, "Track 16");
  EXPECT_EQ(audio::loadTracks().size(), 16u);
  // The last row's remove button ("✕").
  for (auto* b : w.rows().back()->findChildren<QPushButton*>())
    if (b->text() == "✕") b->click();
  processPending();
  EXPECT_EQ(w.rows().size(), 15u);
  EXPECT_TRUE(w.addButton()->isEnabled());
}

// The window opens at a size that holds its saved tracks: every row at
// least at its least height, the intro and the status whole. The picture
// goes to BRV_SHOT_DIR when that is set, to be looked at.
TEST_F(AudioRecorderWindowTest, OpensTallEnoughForItsSavedTracks) {
  for (const std::size_t count : {std::size_t(1), std::size_t(3)}) {
    std::vector<audio::RecorderTrack> saved;
    for (std::size_t i = 0; i < count; ++i)
      saved.emplace_back("Track " + std::to_string(i + 1), i == 0 ? "Master" : "Inputs");
    audio::saveTracks(saved, dir.path().toStdString());
    AudioRecorderWindow w(recorder, Engine::get().functions());
    w.show();
    processPending();
    ASSERT_EQ(w.rows().size(), count);
    for (QWidget* row : w.rows()) {
      EXPECT_GE(row->height(), row->minimumSizeHint().height()) << count << " tracks";
      for (QWidget* part : row->findChildren<QWidget*>()) {
        if (!part->isVisible()) continue;
        EXPECT_GE(part->height(), part->minimumSizeHint().height())
            << count << " tracks: " << part->metaObject()->className();
      }
    }
    for (QLabel* label : w.findChildren<QLabel*>()) {
      if (!label->wordWrap() || label->text().isEmpty()) continue;
      EXPECT_GE(label->height(), label->heightForWidth(label->width()))
          << label->text().toStdString();
    }
    if (const QByteArray shots = qgetenv("BRV_SHOT_DIR"); !shots.isEmpty())
      w.grab().save(QString("%1/audio-recorder-%2-tracks.png").arg(shots).arg(count));
  }
}

// Return in the folder or a track's name keeps the window open and the
// name typed.
TEST_F(AudioRecorderWindowTest, ReturnInAFieldKeepsTheWindowOpen) {
  AudioRecorderWindow w(recorder, Engine::get().functions());
  w.show();
  const QList<QLineEdit*> fields = w.findChildren<QLineEdit*>();
  ASSERT_GE(fields.size(), 2);
  for (QLineEdit* field : fields) {
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(w.isVisible()) << field->text().toStdString();
  }
}

TEST_F(AudioRecorderWindowTest, ElapsedTimeAndFileNamesWhileRecording) {
  EXPECT_EQ(recordingButtonText(3723000), "■  Stop  01:02:03");
  EXPECT_EQ(recordingButtonText(100 * 3600000LL + 59999), "■  Stop  100:00:59");
  AudioRecorderWindow w(recorder, Engine::get().functions());
  EXPECT_EQ(w.recordButton()->text(), "●  Record");
  recorder.start();
  w.setClock([this] { return recorder.startedMs() + 3723456; });
  w.refreshStatus();
  EXPECT_EQ(w.recordButton()->text(), "■  Stop  01:02:03");
  EXPECT_TRUE(w.statusLabel()->text().startsWith("Recording: "));
  EXPECT_TRUE(w.statusLabel()->text().endsWith(" - Main.wav"));
  recorder.stop();
}

TEST_F(AudioRecorderWindowTest, RowsLockSoonAfterAStartFromElsewhere) {
  AudioRecorderWindow w(recorder, Engine::get().functions());
  ASSERT_FALSE(rowLocked(w.rows()[0]));
  // The window looks every half second; a loaded machine may run its timer
  // late, so the wait is for the lock, not for a time.
  recorder.start();
  EXPECT_TRUE(waitFor([&] { return !w.rows().empty() && rowLocked(w.rows()[0]); }));
  EXPECT_FALSE(w.addButton()->isEnabled());
  recorder.stop();
  EXPECT_TRUE(waitFor([&] { return !w.rows().empty() && !rowLocked(w.rows()[0]); }));
}

// A track's source the list does not know (a bus of another build) shows as
// stored, and building the rows writes nothing back.
TEST_F(AudioRecorderWindowTest, ATrackSourceTheListLacksShowsAsStored) {
  audio::saveTracks({audio::RecorderTrack("Odd", "Bus Z")}, dir.path().toStdString());
  AudioRecorderWindow w(recorder, Engine::get().functions());
  ASSERT_EQ(w.rows().size(), 1u);
  auto* source = w.rows()[0]->findChild<QComboBox*>();
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->currentText(), "Bus Z");
  EXPECT_EQ(audio::loadTracks().at(0).source, "Bus Z");
}

TEST_F(AudioRecorderWindowTest, RecordButtonShowsTheFailure) {
  // The recorder behind the named functions, with nothing to record.
  audio::saveTracks({audio::RecorderTrack("Empty")}, dir.path().toStdString());
  // The hook stays in the process's engine: so does the recorder it runs.
  static NoSoundEngine silent;
  static audio::TrackRecorder processRecorder(
      [] { return audio::TrackRecorder::Plan{audio::loadTracks(), audio::audioFolder()}; },
      [] { return &silent; });
  FunctionEngine& functions = Engine::get().functions();
  functions.addCallHook([&functions](const std::string& name, const FunctionCall&) {
    return handleAudioRecorderFunction(processRecorder, functions, name);
  });
  AudioRecorderWindow w(processRecorder, functions);
  w.recordButton()->click();
  EXPECT_EQ(w.statusLabel()->text(),
            "Error: No track to record: tick inputs for a track (Audio Recorder)");
  EXPECT_FALSE(rowLocked(w.rows()[0]));
}

// A start while recording and a stop while idle answer why nothing
// changed; the start and stop between them act.
TEST_F(AudioRecorderWindowTest, StartAndStopWithNothingToDoSaySo) {
  Engine local;
  FunctionEngine& functions = local.functions();
  functions.addCallHook([this, &functions](const std::string& name, const FunctionCall&) {
    return handleAudioRecorderFunction(recorder, functions, name);
  });
  struct Case {
    const char* name;
    const char* answer;
  } cases[] = {
      {"StopAudioRecording", "Nothing changed: the Audio Recorder is not recording"},
      {"StartAudioRecording", ""},
      {"StartAudioRecording", "Nothing changed: the Audio Recorder is already recording"},
      {"StopAudioRecording", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(functions.execute(makeCall(c.name)), c.answer) << c.name;
  EXPECT_FALSE(recorder.running());
}

}  // namespace
}  // namespace brv::test
