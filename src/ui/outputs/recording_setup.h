// The Recording Setup dialog: the two recorders of the program output and
// the separate WAV recording. It edits a copy of the recording settings
// and writes the whole section on "OK"; "Cancel" drops the copy.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "state/settings_recording.h"
#include "ui/kit/window.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QWidget;

namespace brv {

class Btn;

class RecordingSetup : public Window {
  Q_OBJECT
 public:
  explicit RecordingSetup(QWidget* parent = nullptr);
  ~RecordingSetup() override;

  const RecordingSettings& edited() const { return settings_; }
  // Shows recorder 0 or 1.
  void selectRecorder(int index);
  void selectFormat(const std::string& format);
  // Applies a typed or chosen path to the folder and the file name.
  void applyPath(const QString& text);
  QWidget* form() const { return form_; }

 private:
  RecorderSettings& recorder() { return settings_.recorders[static_cast<size_t>(index_)]; }
  void rebuildForm();
  void renewExtension();
  void accept() override;
  // The section changed elsewhere: taken over while nothing was edited here.
  void onSettingsChanged();

  RecordingSettings settings_;
  RecordingSettings original_;  // as read when the window was built (or last reloaded)
  int index_ = 0;
  Btn* one_ = nullptr;
  Btn* two_ = nullptr;
  Btn* wav_ = nullptr;
  QCheckBox* enabled_ = nullptr;
  QComboBox* source_ = nullptr;
  QWidget* form_ = nullptr;
  std::vector<std::pair<std::string, QPushButton*>> formatButtons_;
};

// Runs the dialog modally; true when it was closed with "OK".
bool openRecordingSetup();

// Renews a file name's extension for the recorder's format: "capture" when
// empty, the part after the last dot (not a leading one) replaced.
std::string withFormatExtension(const RecorderSettings& recorder);

}  // namespace brv
