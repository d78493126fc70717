// The "Audio Recorder" tool window: edits the track list and the folder,
// starts and stops the recorder through its named functions and shows the
// elapsed time and the files being written.
#pragma once

#include <QDialog>
#include <QPointer>
#include <functional>
#include <vector>

#include "audio/recorder/recorder_tracks.h"

class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QVBoxLayout;

namespace brv {

class FunctionEngine;
namespace audio {
class TrackRecorder;
}

class AudioRecorderWindow : public QDialog {
  Q_OBJECT

 public:
  // Starts and stops `recorder` through its named functions in `functions`.
  AudioRecorderWindow(audio::TrackRecorder& recorder, FunctionEngine& functions,
                      QWidget* parent = nullptr);

  // Wall-clock milliseconds for the elapsed time (tests inject their own).
  void setClock(std::function<double()> nowMs) { nowMs_ = std::move(nowMs); }

  // The window's parts, for tests.
  QPushButton* addButton() const { return add_; }
  QPushButton* recordButton() const { return record_; }
  QLabel* statusLabel() const { return status_; }
  const std::vector<QWidget*>& rows() const { return rows_; }
  const std::vector<audio::RecorderTrack>& tracks() const { return tracks_; }

  void rebuildRows();
  void refreshStatus();

 protected:
  // Return in the folder or a track's name ends the edit there; it does not
  // press Close.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void save();
  // Grows the window to the height its rows and wrapped texts need.
  void fitHeight();
  void addTrack();
  void removeTrack(int index);
  void chooseInputs(int index, QPushButton* chooser);
  void toggleRecording();
  void onTimer();
  QString chooserSummary(const audio::RecorderTrack& track) const;

  audio::TrackRecorder& recorder_;
  FunctionEngine& functions_;
  std::function<double()> nowMs_;
  std::vector<audio::RecorderTrack> tracks_;
  std::vector<QWidget*> rows_;
  QVBoxLayout* rowsLayout_ = nullptr;
  QPushButton* add_ = nullptr;
  QLineEdit* folder_ = nullptr;
  QPushButton* browse_ = nullptr;
  QPushButton* record_ = nullptr;
  QLabel* status_ = nullptr;
  QTimer* timer_ = nullptr;
};

// Opens the window, or closes it when it is open.
void toggleAudioRecorder(audio::TrackRecorder& recorder, FunctionEngine& functions);
// The open window, if any.
AudioRecorderWindow* audioRecorderWindow();

// The Record button's text while recording, for `elapsedMs` of recording.
QString recordingButtonText(std::int64_t elapsedMs);

}  // namespace brv
