// The operator's main window: the top bar, the monitors over a lower area
// (filter bar, input list and a switchable bottom panel), the bottom bar
// and the status bar. It mirrors the store in one `refresh` (store signals
// and a 500 ms timer) that only sets texts, states and visibility.
// Layout preferences live in "layout.conf" of the data folder (Paths::prefsFile).
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <functional>
#include <vector>

#include "ui/kit/shell.h"

class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QKeyEvent;
class QLabel;
class QSplitter;
class QStackedWidget;
class QTimer;

namespace brv {

class Btn;
class CategorySquare;
class Engine;
class MonitorSplitter;
class MonitorsPanel;
class SplitBtn;

class MainWindow : public QMainWindow, public UiShell {
  Q_OBJECT
 public:
  explicit MainWindow(Engine& engine, QWidget* parent = nullptr);
  ~MainWindow() override;
  static MainWindow* instance();
  // The engine the window and its parts act through.
  Engine& engine() const { return engine_; }
  // Builds the replay panel when the instant replay offers one; null while
  // it does not (the panel is then left out of the bottom stack).
  static std::function<QWidget*(Engine& engine, QWidget* parent)>& replayPanelFactory();

  bool listShown() const override { return listShown_; }
  void showBottomTab(const QString& name) override;
  QWidget* openBigPreview(const std::string& key) override;

  void refresh();
  void updateTitle();
  void placeFullscreen();
  void applyPanelWidth(const QString& name);
  // The docked mixer reports the width it would like.
  void setMixerPreferredWidth(int width);
  // Runs "StartStop<kind>Output" for "SRT", "NDI" or "OMT" (not while
  // locked; NDI and OMT only when set up).
  void toggleNetworkOutput(const QString& kind);

  // ---- the parts, for the bars' own code and the tests ----
  QWidget* topBar = nullptr;
  MonitorsPanel* monitors = nullptr;
  MonitorSplitter* mainSplitter = nullptr;
  QSplitter* lowerSplitter = nullptr;
  QWidget* inputList = nullptr;
  QWidget* panelArea = nullptr;
  QStackedWidget* panelStack = nullptr;
  QWidget* mixer = nullptr;
  QWidget* replayPanel = nullptr;
  QWidget* listPanel = nullptr;
  QString currentPanel;
  QLabel* statusFormat = nullptr;
  QLabel* statusStats = nullptr;
  QLabel* statusRecTime = nullptr;
  QLabel* statusStreamTime = nullptr;

  // Top bar.
  Btn* restoreButton = nullptr;
  Btn* basicButton = nullptr;
  Btn* pauseButton = nullptr;
  SplitBtn* fullscreenButton = nullptr;
  SplitBtn* transitionPanelButton = nullptr;
  std::vector<Btn*> badges;  // REC, STREAM, MC, EXT, SRT, SOLO
  // Filter bar.
  std::vector<CategorySquare*> squares;
  Btn* searchButton = nullptr;
  Btn* listButton = nullptr;
  Btn* replayButton = nullptr;
  Btn* mixerButton = nullptr;
  // Bottom bar.
  QWidget* outputGroup = nullptr;
  Btn* recordGear = nullptr;
  Btn* recordButton = nullptr;
  Btn* ziredGear = nullptr;
  Btn* ziredButton = nullptr;
  Btn* externalGear = nullptr;
  Btn* externalButton = nullptr;
  Btn* externalInfo = nullptr;
  Btn* streamGear = nullptr;
  SplitBtn* streamButton = nullptr;
  Btn* omtGear = nullptr;
  Btn* omtButton = nullptr;
  Btn* ndiGear = nullptr;
  Btn* ndiButton = nullptr;
  Btn* srtGear = nullptr;
  Btn* srtButton = nullptr;
  Btn* playListGear = nullptr;
  Btn* playListButton = nullptr;
  Btn* toolsButton = nullptr;
  Btn* lockButton = nullptr;

  // The menus of the top bar, built afresh and run at `at`.
  void showOpenMenu(const QPoint& at);
  void showSettingsMenu(const QPoint& at);
  void showHelpMenu();
  void showPositionMenu(const QPoint& at);

  // How often the floating controls were placed (tests count them).
  int placements = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  // Quitting asks first (running outputs, unsaved changes, the exit
  // confirmation); a "No" keeps the window and the program running.
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  QWidget* buildTopBar();
  QWidget* buildFilterBar();
  QWidget* buildBottomBar();
  QWidget* buildStatusBar();
  void refreshTopBar();
  void refreshFilterBar();
  void refreshBottomPanel();
  void refreshBottomBar();
  void refreshStatusBar();
  void savePanelWidth();

  Engine& engine_;
  bool listShown_ = false;
  int mixerPreferredWidth_ = 0;
  QTimer* timer_ = nullptr;
};

// Keys go to the shortcuts first: the handler returns true when it used the
// event. None is installed until the shortcuts exist.
std::function<bool(QKeyEvent*, bool pressed)>& shortcutKeyHandler();

}  // namespace brv
