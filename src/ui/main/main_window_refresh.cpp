// The main window's refresh, its bottom panel and its status bar.
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QSettings>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <algorithm>
#include <map>

#include "app/paths.h"
#include "app/registries/status_bar_registry.h"
#include "app/store.h"
#include "engine/engine.h"
#include "state/vocab/frame_rate.h"
#include "ui/kit/theme.h"
#include "ui/kit/toast.h"
#include "ui/kit/window_registry.h"
#include "ui/main/bar_helpers.h"
#include "ui/main_window.h"

namespace brv {

namespace {

// An unknown name gets 320; applyPanelWidth asks only when no width is saved.
int defaultPanelWidth(const QString& name) {
  static const std::map<QString, int> widths = {{"Audio", 320}, {"Replay", 900}, {"List", 420}};
  const auto it = widths.find(name);
  return it == widths.end() ? 320 : it->second;
}

// Opens the Render Graph on a click.
class RenderGraphLink : public QObject {
 public:
  using QObject::QObject;
  // A QLabel has no click signal, so the release of any mouse button stands in for one. The label
  // still gets the event.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonRelease) openDialogByName("renderGraph");
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

void MainWindow::refresh() {
  updateTitle();
  refreshTopBar();
  refreshFilterBar();
  refreshBottomPanel();
  refreshBottomBar();
  refreshStatusBar();
}

// Derives the panel from two visibility flags in the store and listShown_ in the window. Replay
// beats both others and the mixer beats the list, so with replay and mixer both on the Replay page
// shows. The list also needs a List input; without one it stays hidden although listShown_ is
// still true.
void MainWindow::refreshBottomPanel() {
  const UiState& ui = Store::get().production.ui;
  const bool mixerOn = ui.audioMixerVisible, replay = ui.replayVisible;
  const bool listWanted = listShown_ && hasInputOfType(Store::get().production, "List") && !mixerOn;
  const bool listActive = listWanted && !replay;
  const bool visible = mixerOn || replay || listActive;
  // isHidden() is the widget's own flag and holds even while the window is not yet shown, unlike
  // isVisible(). Equal values mean that flag and wish disagree.
  if (panelArea->isHidden() == visible) panelArea->setVisible(visible);
  // With replay on, listActive is false, so a null replayPanel falls through to the mixer page.
  QWidget* page = replay && replayPanel ? replayPanel : listActive ? listPanel : mixer;
  if (panelStack->currentWidget() != page) panelStack->setCurrentWidget(page);
  if (visible) {
    const QString name = replay ? "Replay" : listWanted ? "List" : "Audio";
    // The width is applied only when another panel takes over; doing it on each refresh would undo
    // a drag of the splitter.
    if (name != currentPanel) applyPanelWidth(name);
  }
  const QString sheet = replay ? "background:#8B0000;" : "background:#006400;";
  if (auto* line = panelArea->findChild<QWidget*>("panelLine"); line && line->styleSheet() != sheet)
    line->setStyleSheet(sheet);
}

void MainWindow::showBottomTab(const QString& name) {
  // Set before the store update, so that a refresh set off by that update sees the new choice. For
  // "List" both store flags become false, which refreshBottomPanel needs to show it.
  listShown_ = name == "List";
  QSettings(Paths::prefsFile("layout"), QSettings::IniFormat).setValue("bottomPanel", name.isEmpty() ? QString("None") : name);
  const std::string tab = name.toStdString();
  Store::get().update(
      [&](ProductionState& p) {
        p.ui.audioMixerVisible = tab == "Audio";
        p.ui.replayVisible = tab == "Replay";
        // An empty name closes the panel but leaves bottomTab on the last tab used; the layout
        // file gets "None".
        if (!tab.empty()) p.ui.bottomTab = tab;
      },
      false);
}

void MainWindow::applyPanelWidth(const QString& name) {
  // Before the first layout there is no width to share, so the call is repeated from the event
  // loop. If the width is still 0 the retry gives up with currentPanel unchanged, so the next
  // refresh tries a newly chosen panel again.
  if (lowerSplitter->width() < lowerSplitter->handleWidth() + 1) {
    QTimer::singleShot(0, this, [this, name] {
      if (lowerSplitter->width() > 0) applyPanelWidth(name);
    });
    return;
  }
  const int S = lowerSplitter->width() - lowerSplitter->handleWidth();
  currentPanel = name;
  QSettings layout(Paths::prefsFile("layout"), QSettings::IniFormat);
  // savePanelWidth builds the same keys, such as "panelWidth/List"; change both together or saved
  // widths are no longer found.
  const QString key = name == "Audio" ? QString("mixerWidth") : "panelWidth/" + name;
  const bool stored = layout.contains(key);
  int D = stored ? layout.value(key).toInt() : defaultPanelWidth(name);
  // The mixer's preferred width is a ceiling. With S = 1200 and a preferred 700, an unsaved mixer
  // gets min(700, 600) = 600 and one saved at 500 keeps 500.
  if (name == "Audio" && mixerPreferredWidth_ > 0)
    D = std::min(mixerPreferredWidth_, stored ? D : S / 2);
  const int minimum = panelArea->minimumWidth();
  // The panel's minimum wins over the input list's. With minimums of 300 for the list and 250 for
  // the panel, S = 1000 turns D = 900 into 700 and D = 100 into 250; S = 400 still gives the panel
  // 250.
  const int width =
      D < minimum ? minimum : std::min(D, std::max(S - inputList->minimumWidth(), minimum));
  lowerSplitter->setSizes({S - width, width});
}

void MainWindow::setMixerPreferredWidth(int width) {
  mixerPreferredWidth_ = width;
  if (currentPanel == "Audio" && !panelArea->isHidden()) applyPanelWidth("Audio");
}

void MainWindow::savePanelWidth() {
  const QList<int> sizes = lowerSplitter->sizes();
  // currentPanel is empty until applyPanelWidth has run with a real width, so nothing is saved
  // before that.
  if (currentPanel.isEmpty() || sizes.size() != 2) return;
  QSettings(Paths::prefsFile("layout"), QSettings::IniFormat)
      .setValue(currentPanel == "Audio" ? QString("mixerWidth") : "panelWidth/" + currentPanel,
                sizes[1]);
}

QWidget* MainWindow::buildStatusBar() {
  QWidget* bar = darkBar(this, 20);
  auto* layout = new QHBoxLayout(bar);
  layout->setContentsMargins(8, 0, 8, 0);
  layout->setSpacing(14);
  statusFormat = new QLabel(bar);
  statusFormat->setStyleSheet(
      QString("color:%1;font-weight:700;background:transparent;").arg(theme::formatGreen.name()));
  statusStats = new QLabel(bar);
  statusStats->setObjectName("statusStats");
  statusStats->setStyleSheet("color:#D8DADD;background:transparent;");
  statusStats->installEventFilter(new RenderGraphLink(statusStats));
  statusRecTime = new QLabel(bar);
  statusStreamTime = new QLabel(bar);
  for (QLabel* l : {statusRecTime, statusStreamTime})
    l->setStyleSheet("color:#FF6060;font-weight:700;background:transparent;");
  // Remembers which colour is in force, so that refreshStatusBar changes the style sheet only when
  // the connection state flips.
  statusStreamTime->setProperty("down", false);
  layout->addWidget(statusFormat);
  layout->addWidget(statusStats);
  layout->addStretch(1);
  for (const auto& factory : StatusBarRegistry::list())
    if (QWidget* w = factory(bar)) layout->addWidget(w);
  layout->addWidget(statusRecTime);
  layout->addWidget(statusStreamTime);
  return bar;
}

void MainWindow::refreshStatusBar() {
  const ProductionState& p = Store::get().production;
  const DisplaySettings& d = Store::get().settings.display;
  const QString format = QString::fromStdString(formatLabel(d.outputSize, d.frameRate));
  if (statusFormat->text() != format) statusFormat->setText(format);
  const auto status = engine_.frameLoop().runTimeStatus();
  // The rounding also limits redraws: 59.94 fps reads 60 and 4.26 ms reads 4.3, and an equal text
  // is not set again.
  const QString stats =
      QString("<b>FPS:</b> %1&nbsp;&nbsp;<b>Render Time:</b> %2 ms&nbsp;&nbsp;<b>CPU Brivane:</b> "
              "%3 %&nbsp;&nbsp;<b>Total:</b> %4 %")
          .arg(status->renderFps, 0, 'f', 0)
          .arg(status->renderMs, 0, 'f', 1)
          .arg(status->cpuProcess, 0, 'f', 0)
          .arg(status->cpuSystem, 0, 'f', 0);
  if (statusStats->text() != stats) statusStats->setText(stats);
  if (statusStats->isHidden() != p.ui.basic) statusStats->setVisible(!p.ui.basic);
  const OutputStatus& o = p.outputStatus;
  // A recording that failed says so until the next one starts.
  const bool recFailed = !o.recording && o.recordingError && !o.recordingError->empty();
  const QString rec = o.recording ? "REC " + elapsedText(o.recordingStart)
                      : recFailed ? QStringLiteral("REC FAILED")
                                  : QString();
  if (statusRecTime->text() != rec) statusRecTime->setText(rec);
  const QString recTip =
      recFailed ? "The recording failed: " + QString::fromStdString(*o.recordingError) : QString();
  if (statusRecTime->toolTip() != recTip) statusRecTime->setToolTip(recTip);
  const bool live = anyOf(o.streaming), down = anyOf(o.streamingDown);
  // A stream that failed says so until it starts again, beside the
  // destinations that still run.
  const std::vector<bool> failed = failedStreams(p);
  QString stream;
  // The elapsed time and NO CONNECTION need a live stream. A failure is appended to them, or
  // stands alone as STREAM FAILED when nothing is live.
  if (live) stream = "STREAM " + elapsedText(o.streamingStart) + (down ? "  NO CONNECTION" : "");
  if (anyOf(failed))
    stream += live ? "  STREAM " + numberList(failed) + " FAILED" : QStringLiteral("STREAM FAILED");
  if (statusStreamTime->text() != stream) statusStreamTime->setText(stream);
  const QString streamTip =
      anyOf(failed) ? "The stream failed: " + QString::fromStdString(streamFailures(o)) : QString();
  if (statusStreamTime->toolTip() != streamTip) statusStreamTime->setToolTip(streamTip);
  if (statusStreamTime->property("down").toBool() != down) {
    statusStreamTime->setProperty("down", down);
    statusStreamTime->setStyleSheet(QString("color:%1;font-weight:700;background:transparent;")
                                        .arg(down ? "#FFC000" : "#FF6060"));
  }
}

void MainWindow::toggleNetworkOutput(const QString& kind) {
  if (Store::get().production.ui.locked) return;
  const QString page = "Outputs / NDI / OMT / SRT";
  // SRT skips the set-up check and goes straight to its function, whose error text then opens the
  // same settings page.
  if (kind != "SRT" && !networkOutputSetUp(Store::get().settings, kind)) {
    openSettingsSaying(page,
                       QString("No %1 output is set up: turn %1 on for an output, the audio "
                               "outputs or the cameras here")
                           .arg(kind),
                       6000);
    return;
  }
  std::string error;
  if (!engine_.functions().tryExecute(makeCall("StartStop" + kind.toStdString() + "Output", {}, {}),
                                      &error))
    openSettingsSaying(page, QString::fromStdString(error), 6000);
}

}  // namespace brv
