// The Instant Replay Controller: marks events, chooses the channels and
// their camera angles, runs the transport and the speed, shows the events
// of the current list in a table and the position on the recorded time.
// It keeps no replay state of its own: it reads the replay engine and acts
// through the replay functions, the engine's operations and its
// configuration edit. One panel lives in the main window's bottom area; a
// second can be opened in a window of its own (undocked).
#pragma once

#include <QPoint>
#include <QString>
#include <QWidget>
#include <string>
#include <utility>
#include <vector>

class QComboBox;
class QGridLayout;
class QLabel;
class QPushButton;
class QSlider;
class QTableWidget;
class QTableWidgetItem;
class QWheelEvent;

namespace brv {

class Engine;

struct ReplayEvent;

namespace replayui {
class StatusBar;
class PositionBar;
}  // namespace replayui

class ReplayPanel : public QWidget {
  Q_OBJECT

 public:
  ReplayPanel(Engine& host, bool undocked, QWidget* parent);
  ~ReplayPanel() override;

  // Opens the undocked window, or raises it when it is open.
  static void openUndocked(Engine& host);
  // The undocked window while it exists.
  static QWidget* undockedWindow();

  bool eventFilter(QObject* watched, QEvent* event) override;

  void refresh();
  void buildMonitors();
  void updateRecordLabel();
  void clearSearch();
  // The recording time label's text at a free-space figure (-1: unknown).
  QString recordLabelText(long long freeBytes) const;

  // ---- the event table ----
  void rebuildTable(bool force);
  void syncSelection();
  void onSelectionChanged();
  void onCellDoubleClicked(int row, int column);
  void onItemChanged(QTableWidgetItem* item);
  // The signature of what the table would show now.
  std::string currentSignature() const;

  // ---- menus ----
  void togglePlayEvents();
  void playSelection(bool eachAngle);
  void playOptionsMenu();
  void contextMenu(const QPoint& pos);
  void tagMenu(int id, int angle, const QPoint& globalPos);

  // Gestures of a wheel event over `receiver`; true when consumed.
  bool handleWheel(QObject* receiver, QWheelEvent* event);

  // The process-wide event clipboard of Cut, Copy and Paste.
  static std::vector<ReplayEvent>& eventClipboard();
  // Pastes the clipboard before or after the event `id` (appended when no
  // event has that id), with fresh ids, into the current list.
  static void pasteEvents(int id, bool before);

  bool undocked = false;
  QPushButton* dockButton = nullptr;
  QPushButton* liveButton = nullptr;
  QPushButton* monitorsButton = nullptr;
  QPushButton* abButton = nullptr;
  QPushButton* aButton = nullptr;
  QPushButton* bButton = nullptr;
  QPushButton* quadButton = nullptr;
  QPushButton* recordButton = nullptr;
  QPushButton* playPauseButton = nullptr;
  QPushButton* reverseButton = nullptr;
  QPushButton* playEventsButton = nullptr;
  QPushButton* optionsButton = nullptr;
  QPushButton* prevButton = nullptr;
  QPushButton* nextButton = nullptr;
  QPushButton* loopButton = nullptr;
  QPushButton* musicButton = nullptr;
  QPushButton* zoomButton = nullptr;
  QComboBox* searchBox = nullptr;
  QLabel* recordLabel = nullptr;
  QSlider* speedSlider = nullptr;
  replayui::StatusBar* statusBar = nullptr;
  replayui::PositionBar* positionBar = nullptr;
  QTableWidget* table = nullptr;
  QWidget* multiView = nullptr;
  QGridLayout* multiViewGrid = nullptr;
  std::vector<QPushButton*> listButtons;
  std::vector<QPushButton*> angleButtons[2];
  std::vector<std::pair<int, QPushButton*>> speedButtons;
  std::vector<int> rowIds;
  std::string tableSignature;
  bool updating = false;
  int dragColumn = -1;
  int dragEventId = 0;
  double dragStartX = 0;
  double dragStartValue = 0;
  int wheelRemainder = 0;
  // How many times the rows were rebuilt (benchmarks and tests).
  int rebuilds = 0;

 private:
  Engine& host_;  // draws the monitors
  void buildLayout();
  bool tableMouse(QEvent* event);
};

// A new docked panel.
ReplayPanel* createReplayPanel(Engine& host, QWidget* parent);

}  // namespace brv
