// The Streaming Settings window: up to five streams in named profiles. It
// edits a working copy of the streaming profiles and writes it (with the
// selected profile's destinations into the production) when the operator
// saves, or starts or stops a stream; streams start and stop only through
// the named functions.
#pragma once

#include <QFrame>
#include <QString>
#include <QTimer>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "state/settings_streaming.h"
#include "ui/kit/window.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace brv {

class Btn;

// One stream of the list: a frame that runs its callback on a left click.
class StreamRow : public QFrame {
 public:
  explicit StreamRow(std::function<void()> callback);
  ~StreamRow() override;

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  std::function<void()> callback_;
};

// Whether a destination has what it needs to start.
bool isStreamSetUp(const StreamDestination& d);

class StreamingSettingsWin : public Window {
 public:
  explicit StreamingSettingsWin(QWidget* parent = nullptr);
  ~StreamingSettingsWin() override;

  // Writes the working copy; when the streaming settings were changed
  // elsewhere since the window read them, only after the operator agrees
  // (false when they do not).
  bool save();
  void loadStream();
  void choosePlatform(int index);
  void setDestination(const std::string& name);
  void addProfile();
  void deleteProfile();
  void selectStream(int index);
  void refreshRows();
  void updateSummary();
  // The gear: the Streaming Quality dialog on the current stream's quality.
  void editQuality();
  bool runStreamFunction(const std::string& name, int stream);

  const std::vector<StreamingProfile>& profiles() const { return profiles_; }
  int currentProfile() const { return currentProfile_; }
  int currentStream() const { return currentStream_; }
  QLineEdit* server() const { return server_; }
  QLineEdit* key() const { return key_; }
  QLabel* note() const { return note_; }
  QLabel* summary() const { return summary_; }
  QComboBox* quality() const { return quality_; }
  QComboBox* picture() const { return picture_; }
  QComboBox* pictureSource() const { return pictureSource_; }
  QCheckBox* stream1Quality() const { return stream1Quality_; }
  QPushButton* gear() const { return gear_; }
  QLabel* pictureHint() const { return pictureHint_; }
  QLabel* qualityHint() const { return qualityHint_; }
  QLabel* rowStatus(int i) const { return rows_[static_cast<size_t>(i)].status; }
  Btn* rowStart(int i) const { return rows_[static_cast<size_t>(i)].start; }

 private:
  struct Row {
    StreamRow* frame = nullptr;
    QLabel* name = nullptr;
    QLabel* status = nullptr;
    Btn* start = nullptr;
  };
  StreamDestination& current();
  // When the server field holds an address typed and not taken: shows the
  // address kept again, with the reason beside the field (and the focus in
  // it, with `focus`); true then.
  bool refuseServerText(bool focus);
  // When the key field holds a key not taken: shows the kept key again.
  void refuseKeyText();
  void editAdvanced();
  void loadQuality();
  // The working copy from the stored settings and the production.
  void buildWorkingCopy();
  bool edited() const { return profiles_ != builtProfiles_ || currentProfile_ != builtProfile_; }
  bool changedElsewhere() const;
  void onStoreChanged();
  StreamingProfile& profile() { return profiles_[static_cast<size_t>(currentProfile_)]; }

  std::vector<StreamingProfile> profiles_;
  int currentProfile_ = 0;
  int currentStream_ = 0;
  bool loading_ = false;
  // The server address and key as they were when the current round of
  // typing in their field began: what a text refused whole leaves.
  std::optional<std::string> urlBefore_;
  std::optional<std::string> keyBefore_;
  bool saving_ = false;
  // While a dialog of the window runs (it writes into the working copy on
  // OK), a change made elsewhere waits for it rather than rebuilding the
  // copy under it.
  class DialogScope {
   public:
    explicit DialogScope(StreamingSettingsWin& window);
    ~DialogScope();
    DialogScope(const DialogScope&) = delete;
    DialogScope& operator=(const DialogScope&) = delete;

   private:
    StreamingSettingsWin& window_;
  };
  int inDialog_ = 0;
  bool changeWaits_ = false;
  // What the working copy was built from, and the copy as built.
  StreamingSettings readSettings_;
  std::vector<StreamDestination> readDestinations_;
  std::vector<StreamingProfile> builtProfiles_;
  int builtProfile_ = 0;
  QComboBox* profileCombo_ = nullptr;
  QComboBox* destination_ = nullptr;
  QComboBox* quality_ = nullptr;
  QComboBox* application_ = nullptr;
  QComboBox* picture_ = nullptr;
  QComboBox* pictureSource_ = nullptr;
  QPushButton* gear_ = nullptr;
  QLabel* pictureHint_ = nullptr;
  QLineEdit* server_ = nullptr;
  QLineEdit* key_ = nullptr;
  QPushButton* show_ = nullptr;
  QCheckBox* stream1Quality_ = nullptr;
  QCheckBox* hwEncoder_ = nullptr;
  Btn* startAll_ = nullptr;
  QLabel* note_ = nullptr;
  QLabel* platformHint_ = nullptr;
  QLabel* qualityHint_ = nullptr;
  QLabel* summary_ = nullptr;
  QGroupBox* editor_ = nullptr;
  std::array<Row, 5> rows_;
  std::vector<Btn*> platformButtons_;
  QTimer timer_;
};

void openStreamingSettings();
QWidget* streamingSettingsWindow();

}  // namespace brv
