// The bottom bar: Add Input, one cluster per output kind (gear and
// start/stop button), and Overlay, Tools, statistics, shortcuts, snapshot
// and the lock. Start and stop obey the lock.
#include <QCursor>
#include <QHBoxLayout>
#include <QMenu>
#include <algorithm>

#include "app/registries/ui_catalog.h"
#include "app/store.h"
#include "engine/engine.h"
#include "ui/kit/add_input_menu.h"
#include "ui/kit/button.h"
#include "ui/kit/icons.h"
#include "ui/kit/modal.h"
#include "ui/kit/output_toggles.h"
#include "ui/kit/snapshot_dialog.h"
#include "ui/kit/tools_menu.h"
#include "ui/kit/window_registry.h"
#include "ui/main/bar_helpers.h"
#include "ui/main_window.h"

namespace brv {

namespace {

Btn* makeGearButton(const QString& tip, QWidget* parent) {
  auto* b = new Btn(QString(), tip, parent);
  b->setIcon(icon("gear", QColor("#D8DADD"), 16));
  b->setFixedWidth(24);
  return b;
}

Btn* iconButton(const QString& name, const QString& tip, QWidget* parent) {
  auto* b = new Btn(QString(), tip, parent);
  b->setIcon(icon(name, QColor("#D8DADD"), 16));
  b->setFixedWidth(26);
  return b;
}

// Reads the Store at each call, so a click handler that asks it obeys the lock as it stands at the
// click, not as it stood when the bar was built.
bool locked() { return Store::get().production.ui.locked; }

// Passed to openSettings() as the page to show; the OMT, NDI and SRT gears share it.
const char* const kNetworkPage = "Outputs / NDI / OMT / SRT";

}  // namespace

// Builds the bar once from left to right and stores the buttons whose look changes in members.
// refreshBottomBar() uses those members without a null check, so this has to run first. The
// handlers read the engine and the Store when clicked; the lit state, warnings and most tips are
// left to the refresh.
QWidget* MainWindow::buildBottomBar() {
  QWidget* bar = darkBar(this, 26);
  auto* layout = new QHBoxLayout(bar);
  layout->setContentsMargins(6, 2, 6, 2);
  layout->setSpacing(3);
  auto* add = new SplitBtn("Add Input", "Add a new Input such as a Video, Camera or Image", bar);
  // The catalog's own opener is used when a feature has set one; otherwise the dialog is looked up
  // by its id, which ends in a toast if nobody registered it.
  connect(add, &SplitBtn::clicked, this, [] {
    if (const auto& open = UiCatalog::openInputSelect())
      open(QString());
    else
      openDialogByName("inputSelect");
  });
  // The input list is fetched when the menu is asked for, so it includes inputs added since the
  // bar was built.
  connect(add, &SplitBtn::menuRequested, this,
          [this](QPoint at) { showAddInputMenu(engine_.inputList(), at); });
  layout->addWidget(add);

  // The output clusters sit in a widget of their own so that the refresh can hide them all in one
  // call and leave Add Input and the right-hand buttons in place.
  outputGroup = new QWidget(bar);
  auto* group = new QHBoxLayout(outputGroup);
  group->setContentsMargins(8, 0, 0, 0);
  group->setSpacing(3);
  // Starts a cluster: stores a new gear in the member passed by reference and leaves the caller to
  // add the start/stop button after it. The 10 pixel gap goes in only when the group already holds
  // something, so the first gear gets none and the later ones stand apart from the cluster before.
  const auto cluster = [&](Btn*& gear, const QString& gearTip, std::function<void()> openGear) {
    if (group->count() > 0) group->addSpacing(10);
    gear = makeGearButton(gearTip, outputGroup);
    connect(gear, &QPushButton::clicked, this, std::move(openGear));
    group->addWidget(gear);
  };
  // Makes a click handler that toggles the named output unless the lock is on. The handler
  // outlives this method, so it refers to the engine's function object rather than to a local, and
  // it keeps only the pointer to the name: pass a string literal, not the data of a temporary
  // string.
  const auto lockedToggle = [&functions = engine_.functions()](const char* name) {
    return [&functions, name] {
      if (!locked()) toggleOutput(functions, name);
    };
  };
  cluster(recordGear, "Configure Recording", [] { openDialogByName("recording"); });
  recordButton = new Btn("Record", "Start or stop Recording", outputGroup);
  connect(recordButton, &QPushButton::clicked, this, lockedToggle("Recording"));
  group->addWidget(recordButton);

  cluster(ziredGear, "Configure recording of multiple camera inputs",
          [] { openDialogByName("ziredavazoz"); });
  ziredButton = new Btn("ZiredAvazoz", "Start or Stop ZiredAvazoz", outputGroup);
  connect(ziredButton, &QPushButton::clicked, this, lockedToggle("ZiredAvazoz"));
  group->addWidget(ziredButton);

  cluster(externalGear,
          "External Output settings (virtual cameras, DeckLink and other output devices)",
          [] { openSettings("External Output"); });
  externalButton = new Btn(
      "External",
      QString::fromUtf8("Start or stop External Output: the Brivane Video virtual cameras and the "
                        "output devices (DeckLink \u2026) of Settings \u25B8 External Output. "
                        "Right-click: Output 2-4 sources, single virtual cameras"),
      outputGroup);
  connect(externalButton, &QPushButton::clicked, this, lockedToggle("External"));
  connect(externalButton, &Btn::rightClicked, this,
          [this] { showExternalMenu(engine_.functions(), QCursor::pos()); });
  externalInfo = new Btn("i", "External Output information", outputGroup);
  externalInfo->setFixedWidth(18);
  // Lit from the start and not changed later: the refresh only shows this button while External
  // Output is on and hides it otherwise.
  externalInfo->setLive(true);
  connect(externalInfo, &QPushButton::clicked, this,
          [] { toggleDialogByName("externalInfo"); });
  group->addWidget(externalButton);
  group->addWidget(externalInfo);

  cluster(streamGear, "Configure Streaming settings", [] { openDialogByName("streaming"); });
  streamButton = new SplitBtn("Stream", "Start or stop Streaming", outputGroup);
  connect(streamButton, &SplitBtn::clicked, this, lockedToggle("Streaming"));
  connect(streamButton, &SplitBtn::menuRequested, this, [this](QPoint at) {
    QMenu menu;
    // The action starts streams and never stops them, unlike the main part of the button, which
    // toggles.
    menu.addAction("Start All Streams", [&functions = engine_.functions()] {
      functions.tryExecute(makeCall("StartStreaming"));
    });
    runMenu(menu, at);
  });
  group->addWidget(streamButton);

  // Builds a whole cluster for one network kind. The same string is the button's text and the
  // argument of toggleNetworkOutput(), so changing the caption changes what is toggled. The click
  // handler keeps the bare pointer, which is why the kind has to be a literal.
  const auto network = [&](Btn*& gear, Btn*& button, const char* kind, const QString& gearTip,
                           const QString& tip) {
    cluster(gear, gearTip, [] { openSettings(kNetworkPage); });
    button = new Btn(kind, tip, outputGroup);
    connect(button, &QPushButton::clicked, this, [this, kind] { toggleNetworkOutput(kind); });
    group->addWidget(button);
  };
  network(omtGear, omtButton, "OMT",
          QString::fromUtf8("OMT output settings (Settings \u25B8 Outputs / NDI / OMT / SRT)"),
          "Start or stop every OMT output that is set up");
  network(ndiGear, ndiButton, "NDI",
          QString::fromUtf8("NDI output settings (Settings \u25B8 Outputs / NDI / OMT / SRT)"),
          "Start or stop every NDI output that is set up");
  network(srtGear, srtButton, "SRT",
          QString::fromUtf8("SRT output settings (Settings \u25B8 Outputs / NDI / OMT / SRT)"),
          "Start or stop every SRT output that is set up");

  cluster(playListGear, "Configure a PlayList of Inputs", [] { openDialogByName("playlist"); });
  playListButton = new Btn("PlayList", "Start or Stop a PlayList of Inputs", outputGroup);
  connect(playListButton, &QPushButton::clicked, this,
          [this] { toggleOutput(engine_.functions(), "PlayList"); });
  group->addWidget(playListButton);
  layout->addWidget(outputGroup);
  layout->addStretch(1);

  auto* overlay = new Btn("Overlay", "Configure overlay settings", bar);
  connect(overlay, &QPushButton::clicked, this, [] { toggleDialogByName("overlay"); });
  toolsButton = iconButton("menu", "Tools", bar);
  // The menu gets the button's top left corner in screen coordinates, worked out at the click
  // because the window may have moved since.
  connect(toolsButton, &QPushButton::clicked, this,
          [this] { showToolsMenu(toolsButton->mapToGlobal(QPoint(0, 0))); });
  auto* stats = iconButton("stats", "View performance statistics", bar);
  connect(stats, &QPushButton::clicked, this, [] { toggleDialogByName("statistics"); });
  auto* shortcuts = iconButton("grid", "View shortcuts", bar);
  connect(shortcuts, &QPushButton::clicked, this, [] { toggleDialogByName("shortcutsPanel"); });
  auto* snapshot = iconButton("camera", "Take image snapshot of Output", bar);
  connect(snapshot, &QPushButton::clicked, this, [] { takeSnapshotDialog(); });
  lockButton = iconButton("lockopen",
                          "Lock or unlock buttons such as Close and Start/Stop Recording", bar);
  // Only the stored flag is flipped here; the icon follows in refreshBottomBar(), so it also shows
  // a lock that was changed elsewhere.
  connect(lockButton, &QPushButton::clicked, this, [] {
    Store::get().update([](ProductionState& p) { p.ui.locked = !p.ui.locked; }, false);
  });
  // The order of this list is the order on screen. The stretch added before it pushes these
  // buttons to the right edge.
  for (QWidget* w : std::initializer_list<QWidget*>{overlay, toolsButton, stats, shortcuts,
                                                    snapshot, lockButton})
    layout->addWidget(w);
  return bar;
}

// Brings the buttons in line with the Store and changes nothing in it, so it can be called as
// often as needed. Widgets are touched directly, without signals that would start or stop an
// output.
void MainWindow::refreshBottomBar() {
  const ProductionState& p = Store::get().production;
  const AppSettings& s = Store::get().settings;
  const OutputStatus& o = p.outputStatus;
  // The group should be hidden exactly when basic is set, so a difference between the two means a
  // change is due. isHidden() tells whether the widget itself was hidden; isVisible() would also
  // be false while the whole window is not showing.
  if (outputGroup->isHidden() != p.ui.basic) outputGroup->setVisible(!p.ui.basic);
  recordButton->setLive(o.recording);
  // An error left from an earlier recording counts only while none is running, so starting again
  // clears the warning. An absent error and an empty one both mean no failure.
  const bool recFailed = !o.recording && o.recordingError && !o.recordingError->empty();
  recordButton->setWarn(recFailed);
  const QString recTip =
      recFailed ? "The last recording failed: " + QString::fromStdString(*o.recordingError) +
                      ". Click to start Recording again"
                : QStringLiteral("Start or stop Recording");
  if (recordButton->toolTip() != recTip) recordButton->setToolTip(recTip);
  recordGear->setLive(o.recording);
  externalButton->setLive(o.external);
  externalGear->setLive(o.external);
  // Equal values mean a mismatch here: hidden while the output is on, or not hidden while it is
  // off.
  if (externalInfo->isHidden() == o.external) externalInfo->setVisible(o.external);

  // One connected output is enough for the lit state. With outputs 1 and 2 on and only 2
  // connected, the button is lit, has no warning, and its tip names output 2 alone. With none
  // connected it warns and the tip lists 1, 2; the gear is lit in both cases.
  const bool srtOn = anyOf(o.srt), srtConnected = anyOf(o.srtConnected);
  srtButton->setLive(srtOn && srtConnected);
  srtButton->setWarn(srtOn && !srtConnected);
  srtGear->setLive(srtOn);
  srtButton->setToolTip(
      srtOn && srtConnected
          ? "SRT Output " + numberList(o.srtConnected) + " connected. Click to stop the SRT outputs"
      : srtOn ? "SRT Output " + numberList(o.srt) + " on, waiting for the connection. Click to stop"
              : QString::fromUtf8("Start every SRT output that is set up (Settings \u25B8 Outputs "
                                  "/ NDI / OMT / SRT)"));
  // The flag says that the outputs are stopped, not that they run, so it means little by itself:
  // with nothing set up it may well be false. Both conditions are therefore needed for the lit
  // state, and the tip tests the missing setup first.
  const auto network = [&](Btn* button, Btn* gear, const QString& kind, bool off) {
    const bool setUp = networkOutputSetUp(s, kind);
    button->setLive(setUp && !off);
    gear->setLive(setUp && !off);
    button->setToolTip(
        !setUp ? QString::fromUtf8("No %1 output is set up: click to choose them in Settings "
                                   "\u25B8 Outputs / NDI / OMT / SRT")
                     .arg(kind)
        : off  ? QString("%1 outputs are stopped. Click to start every %1 output that is set up")
                    .arg(kind)
               : QString("%1 outputs are sending. Click to stop them all").arg(kind));
  };
  network(ndiButton, ndiGear, "NDI", o.ndiOff);
  network(omtButton, omtGear, "OMT", o.omtOff);

  const bool streaming = anyOf(o.streaming), down = anyOf(o.streamingDown);
  // A stream that failed says so until it starts again.
  const QString streamFailed = QString::fromStdString(streamFailures(o));
  // The split button consists of two buttons, and both get the same state so that they look like
  // one.
  for (Btn* b : {streamButton->main, streamButton->arrow}) {
    b->setLive(streaming);
    b->setWarn(down || !streamFailed.isEmpty());
  }
  // A failure text takes precedence, and whether another stream still runs decides what the tip
  // says a click will do. A stream that is merely down sets the warning but keeps the plain tip.
  const QString streamTip =
      streamFailed.isEmpty() ? QStringLiteral("Start or stop Streaming")
      : streaming            ? "A stream failed: " + streamFailed + ". Click to stop Streaming"
                  : "The last stream failed: " + streamFailed + ". Click to start Streaming again";
  if (streamButton->main->toolTip() != streamTip) streamButton->main->setToolTip(streamTip);
  streamGear->setLive(streaming);
  ziredButton->setLive(o.ziredAvazoz);
  ziredGear->setLive(o.ziredAvazoz);
  playListButton->setLive(o.playList);
  playListGear->setLive(o.playList);
  // One data source that advances by itself and is not paused is enough to light the Tools button.
  bool autoNext = false;
  for (const DataSource& d : p.dataSources) autoNext = autoNext || (d.autoNext && !d.paused);
  toolsButton->setLive(autoNext);
  const QString lockIcon = p.ui.locked ? "lock" : "lockopen";
  // The name of the icon last set is kept as a property, because an icon cannot be compared by
  // name. It is unset at first, so the first refresh sets the icon even when the bar starts
  // unlocked; later ones redraw it only when the lock changes.
  if (lockButton->property("iconName").toString() != lockIcon) {
    lockButton->setProperty("iconName", lockIcon);
    lockButton->setIcon(icon(lockIcon, QColor("#D8DADD"), 16));
  }
}

}  // namespace brv
