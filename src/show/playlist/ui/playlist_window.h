// The PlayList window: creates, deletes and selects playlists, fills the
// selected one with inputs, sets each entry's time on air and the
// playlist's options, and starts, stops and steps the runner through the
// playlist functions. It follows the runner through the outputs status and
// edits the production directly. One window at most.
#pragma once

#include <QPointer>
#include <QStringList>
#include <functional>

#include "ui/kit/window.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;

namespace brv {
class Btn;
class NumberSpinBox;
class TimeSpinBox;
struct InputState;
struct PlayList;
struct PlayListItem;
}  // namespace brv

namespace brv::playlist {

class PlayListWindow : public Window {
  Q_OBJECT

 public:
  PlayListWindow();
  ~PlayListWindow() override;

  void refresh();
  void addSelected();
  void removeSelected();
  void move(int direction);
  void newPlayList();
  void deletePlayList();

  // "00:01:05", "Auto 00:01:05" or "Auto" for an entry.
  static QString durationText(const PlayListItem& item, const InputState* input);

  QComboBox* selector = nullptr;
  QListWidget* inputs = nullptr;
  QListWidget* entries = nullptr;
  QPushButton* addBtn = nullptr;
  QPushButton* removeBtn = nullptr;
  Btn* upBtn = nullptr;
  Btn* downBtn = nullptr;
  QLabel* durationLabel = nullptr;
  // Seconds, or any form a time is typed in ("1:30").
  TimeSpinBox* duration = nullptr;
  QLabel* durationWhy = nullptr;
  QLabel* hint = nullptr;
  QCheckBox* loop = nullptr;
  QCheckBox* beginFromSelected = nullptr;
  QCheckBox* clearOverlays = nullptr;
  QCheckBox* manual = nullptr;
  QComboBox* transition = nullptr;
  NumberSpinBox* transitionMs = nullptr;
  Btn* startBtn = nullptr;
  Btn* previousBtn = nullptr;
  Btn* nextBtn = nullptr;

 private:
  // Applies `change` to the selected playlist, marking the production unsaved.
  void editList(const std::function<void(PlayList&)>& change);
  void run(const char* function);

  QStringList inputLabels_;
  QStringList inputKeys_;
  QStringList entryLabels_;
  // Each entry as it stays itself while entries come and go around it: its
  // input and how many entries of that input stand before it.
  QStringList entryKeys_;
};

void openPlayList();
PlayListWindow* playListWindow();

}  // namespace brv::playlist
