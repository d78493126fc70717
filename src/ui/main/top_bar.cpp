// The main window's top bar: preset controls, the restore button, Pause
// Inputs, Basic, Settings and Help; the floating Fullscreen and transition
// panel buttons and the six output status badges.
#include <QCursor>
#include <QDesktopServices>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <algorithm>

#include "app/open_undo.h"
#include "app/operator_copies.h"
#include "app/presets.h"
#include "app/registries/ui_catalog.h"
#include "app/remote_notices.h"
#include "app/show_replace_words.h"
#include "app/store.h"
#include "engine/engine.h"
#include "state/vocab/input_types.h"
#include "ui/kit/button.h"
#include "ui/kit/icons.h"
#include "ui/kit/modal.h"
#include "ui/kit/news_channel.h"
#include "ui/kit/preset_actions.h"
#include "ui/kit/toast.h"
#include "ui/kit/window_registry.h"
#include "ui/main/bar_helpers.h"
#include "ui/main/fullscreen_menu.h"
#include "ui/main_window.h"
#include "ui/monitors/monitors_panel.h"

namespace brv {

namespace {

// Each string is both the menu label and the page name given to openSettings. Some are repeated as
// literals in the badge and button handlers below, so a renamed page must be changed there too.
const char* const kSettingsPages[] = {"Display",
                                      "Outputs / NDI / OMT / SRT",
                                      "Options",
                                      "Performance",
                                      "Decoders",
                                      "Recording",
                                      "External Output",
                                      "Audio",
                                      "Audio Outputs",
                                      "Web Controller",
                                      "Tally Lights",
                                      "Shortcuts",
                                      "Activators",
                                      "Scripting",
                                      "Alerts",
                                      "VST Plugins",
                                      "About"};

// Drops the result of tryExecute, so a function that fails from one of these buttons shows no
// message here.
void runFunction(Engine& engine, const std::string& function) {
  engine.functions().tryExecute(makeCall(function));
}

// The badge is a child of the bar but is not put in its layout, so it gets a fixed width here: a
// text 30 pixels wide makes a badge of 50. The explicit hide() matters, because Qt shows children
// along with their parent unless they were hidden themselves. refreshTopBar shows the badge when
// its state is on.
Btn* addStatusBadge(QWidget* bar, MainWindow* window, const QString& text, const QString& tip,
                    std::function<void()> action) {
  auto* badge = new Btn(text, tip, bar);
  badge->setLive(true);
  badge->setFixedWidth(QFontMetrics(badge->font()).horizontalAdvance(text) + 20);
  badge->hide();
  QObject::connect(badge, &QPushButton::clicked, badge, std::move(action));
  window->badges.push_back(badge);
  return badge;
}

}  // namespace

// Must run before refreshTopBar, which uses the buttons and badges stored here without a null
// check. The layout holds the preset buttons on the left and the general ones on the right; the
// Fullscreen button, the transition panel button and the badges stay outside it.
QWidget* MainWindow::buildTopBar() {
  QWidget* bar = darkBar(this, 26);
  auto* layout = new QHBoxLayout(bar);
  layout->setContentsMargins(6, 2, 6, 2);
  layout->setSpacing(4);
  auto* label = new QLabel("Preset", bar);
  label->setStyleSheet("color:#fff;font-weight:700;background:transparent;padding-right:6px;");
  layout->addWidget(label);
  auto* presetNewButton = new Btn("New", "New Preset", bar);
  connect(presetNewButton, &QPushButton::clicked, this, [] { presetNew(); });
  auto* open = new SplitBtn("Open", "Open a Preset", bar);
  connect(open, &SplitBtn::clicked, this, [] { presetOpen(QString()); });
  connect(open, &SplitBtn::menuRequested, this, &MainWindow::showOpenMenu);
  auto* save = new Btn("Save", "Save changes to currently open Preset file", bar);
  connect(save, &QPushButton::clicked, this, [] { presetSave(false); });
  auto* saveAs = new SplitBtn("Save As", "Save to a new Preset file", bar);
  connect(saveAs, &SplitBtn::clicked, this, [] { presetSave(true); });
  connect(saveAs, &SplitBtn::menuRequested, this, [](QPoint at) {
    QMenu menu;
    // The menu lives on the stack, so its actions exist only until runMenu returns.
    menu.addAction("Save As Bundle", [] { presetSaveBundle(); });
    runMenu(menu, at);
  });
  auto* last = new Btn("Last", "Open the last Preset", bar);
  connect(last, &QPushButton::clicked, this, [] { presetLast(); });
  // The button has an icon and no text; refreshTopBar hides it when there is nothing to undo and
  // rewrites its tooltip to name what a click brings back.
  restoreButton = new Btn(QString(), "Restore closed input", bar);
  restoreButton->setIcon(icon("restore", QColor("#D8DADD"), 16));
  restoreButton->setFixedWidth(26);
  // Undo: the newest closed input, else the production a remote caller's
  // open replaced.
  connect(restoreButton, &QPushButton::clicked, this, [this] { runFunction(engine_, "Undo"); });
  // The operator hears of the way back a remote caller's write or open
  // leaves.
  static const bool told = [] {
    // These three registrations sit in the initialiser of a static, so they run once per process
    // and a second bar does not double the messages. The callbacks capture nothing, neither the
    // bar nor the window, so they do not depend on the lifetime of either.
    setCopyNotice([](const QString& file, const QString& copy) {
      showToast(QString("A remote caller wrote over %1: the file as it was is kept as %2")
                    .arg(file, copy),
                8000);
    });
    addRemoteChangeListener([](const std::string& what) {
      showToast(QString::fromStdString("A remote caller changes " + what +
                                       ": Preset History keeps it as the operator set it"),
                8000);
    });
    // Told while the show it replaces is still on air: what the open stops
    // of it is named, as before the operator's own open.
    addRemoteOpeningListener([] {
      QString text = QString::fromStdString("A remote caller opens a preset: Undo brings back \"" +
                                            undoOpenName() + "\"");
      // The first line names what Undo brings back; each entry of onAir adds a line, and an empty
      // list leaves the first line alone.
      const QStringList stops = showReplaceWords(nullptr, "the opened preset's").onAir;
      if (!stops.isEmpty()) text += '\n' + stops.join('\n');
      showToast(text, 8000);
    });
    return true;
  }();
  (void)told;
  for (QWidget* w :
       std::initializer_list<QWidget*>{presetNewButton, open, save, saveAs, last, restoreButton})
    layout->addWidget(w);

  // Floating controls: children of the bar, placed by placeFullscreen.
  fullscreenButton =
      new SplitBtn("Fullscreen", "Toggle on or off the Fullscreen Output display", bar);
  fullscreenButton->setFixedWidth(120);
  connect(fullscreenButton, &SplitBtn::clicked, this,
          [this] { runFunction(engine_, "Fullscreen"); });
  connect(fullscreenButton, &SplitBtn::menuRequested, this,
          [this](QPoint at) { showFullscreenMenu(engine_, at); });
  transitionPanelButton = new SplitBtn(
      QString(),
      QString::fromUtf8("Show or hide the transition panel (Quick Play, Cut, T-Bar \u2026). The "
                        "arrow: where it sits"),
      bar);
  transitionPanelButton->main->setIcon(icon("tbar", QColor("#D8DADD"), 16));
  transitionPanelButton->main->setStyleSheet("padding:0px;");
  transitionPanelButton->setFixedWidth(42);
  connect(transitionPanelButton, &SplitBtn::clicked, this,
          [this] { runFunction(engine_, "TransitionPanelShowHide"); });
  connect(transitionPanelButton, &SplitBtn::menuRequested, this, &MainWindow::showPositionMenu);
  // The order of these six calls fixes the indexes in badges: REC 0, STREAM 1, MC 2, EXT 3, SRT 4,
  // SOLO 5. refreshTopBar relies on it in its wanted array and in badges[0], badges[1] and
  // badges[4], so a new badge or another order needs the same change there.
  addStatusBadge(bar, this, "REC", "Recording", [] { openSettings("Recording"); });
  addStatusBadge(bar, this, "STREAM", "Streaming", [] { openDialogByName("streamingStatus"); });
  addStatusBadge(bar, this, "MC", "ZiredAvazoz is recording",
                 [] { openDialogByName("ziredAvazoz"); });
  addStatusBadge(bar, this, "EXT", "External Output is running",
                 [] { openDialogByName("externalInfo"); });
  addStatusBadge(bar, this, "SRT", "SRT Output is on",
                 [] { openSettings("Outputs / NDI / OMT / SRT"); });
  Btn* solo = addStatusBadge(
      bar, this, "SOLO",
      "Solo is on: only soloed audio is heard in the headphones. Click to turn every Solo off",
      [this] { runFunction(engine_, "SoloAllOff"); });
  // Solo takes its own yellow style in place of the live look. refreshTopBar changes only the
  // visibility of this badge, so the style set here stays.
  solo->setLive(false);
  solo->setStyleSheet(
      "QPushButton{background:#E8C000;border:1px solid #FFE040;color:#000;font-weight:700;"
      "padding:0px;}");

  // Takes up the free width between the two groups, pushing the buttons added below to the right
  // edge.
  layout->addStretch(1);
  pauseButton = new Btn("Pause Inputs", "Pause all currently playing video inputs", bar);
  connect(pauseButton, &QPushButton::clicked, this, [this] {
    std::vector<std::string> running;
    // The keys are copied out first, so the walk over the inputs has ended before the first pause
    // call and a change to the list cannot disturb it. Inputs that are not running, or whose type
    // is not Playable, are left alone.
    for (const InputState& in : std::as_const(Store::get().production.inputs))
      if (in.state == "Running" && inputTypeHas(in.type, SourceCap::Playable))
        running.push_back(in.key);
    for (const std::string& key : running) engine_.playback().pause(key);
  });
  basicButton =
      new Btn("Basic", "Toggle the display of advanced buttons within the main window", bar);
  // Flips the flag only; the caption follows in refreshTopBar, which names the mode a click leads
  // to: "Advanced" while Basic is on.
  connect(basicButton, &QPushButton::clicked, this,
          [] { Store::get().update([](ProductionState& p) { p.ui.basic = !p.ui.basic; }, false); });
  auto* settings = new SplitBtn("Settings", "Settings", bar);
  connect(settings, &SplitBtn::clicked, this, [] { openSettings("Display"); });
  connect(settings, &SplitBtn::menuRequested, this, &MainWindow::showSettingsMenu);
  auto* help = new Btn("?", "Help: What's New, updates, reporting a bug, Brivane support", bar);
  // showHelpMenu finds the button by this name to place its menu; with another name the menu would
  // open at the mouse pointer.
  help->setObjectName("helpButton");
  help->setFixedWidth(22);
  connect(help, &QPushButton::clicked, this, &MainWindow::showHelpMenu);
  for (QWidget* w : std::initializer_list<QWidget*>{pauseButton, basicButton, settings, help})
    layout->addWidget(w);
  return bar;
}

void MainWindow::showOpenMenu(const QPoint& at) {
  QMenu menu;
  for (const std::string& path : Store::get().settings.recentPresets) {
    const QString p = QString::fromStdString(path);
    // The handler owns a copy of the path, so it does not depend on the recent list staying as it
    // is while the menu is open.
    menu.addAction(p, [p] { presetOpenFile(p); });
  }
  // With no recent presets the menu starts with the formats and has no leading separator.
  if (!menu.isEmpty()) menu.addSeparator();
  for (const Presets::Format& format : Presets::formats()) {
    const QString filter = format.filter;
    // The label keeps the part of the filter before " (": a filter "Show files (*.abc)" reads
    // "Open Show files" with an ellipsis. A filter without " (" is used whole. The handler passes
    // on the full filter, not the shortened label.
    menu.addAction("Open " + filter.section(" (", 0, 0) + QString::fromUtf8("\u2026"),
                   [filter] { presetOpen(filter); });
  }
  if (!Presets::formats().empty()) menu.addSeparator();
  // Empties the list of recent paths in the settings; the preset files are not touched.
  menu.addAction("Clear", [] {
    Store::get().updateSettings([](AppSettings& s) { s.recentPresets.clear(); });
  });
  runMenu(menu, at);
}

void MainWindow::showSettingsMenu(const QPoint& at) {
  QMenu menu;
  // Capturing the bare pointer is enough, since the page names are string literals and live as
  // long as the program.
  for (const char* page : kSettingsPages) menu.addAction(page, [page] { openSettings(page); });
  runMenu(menu, at);
}

void MainWindow::showHelpMenu() {
  const QString site = helpHost("webSiteHost");
  const QString guide = helpHost("guideHost");
  QMenu menu;
  menu.addAction(QString::fromUtf8("What's New in Brivane\u2026"),
                 [] { openDialogByName("whatsNew"); });
  menu.addAction(QString::fromUtf8("Check for Updates\u2026"), [] {
    // The registered update check may be an empty function; the test keeps it from being called
    // then, and a toast answers the click instead.
    if (const auto& checkNow = UiCatalog::checkForUpdates())
      checkNow();
    else
      showToast(comingInNextBuild("checkForUpdates"), 2500);
  });
  menu.addSeparator();
  menu.addAction(QString::fromUtf8("Brivane on Telegram (news, updates)\u2026"),
                 [] { openTelegramChannel(); });
  menu.addSeparator();
  const auto openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
  // An empty host would leave links without a site, so the entries that need it are left out. The
  // user guide below depends on its own host and can appear without these four.
  if (!site.isEmpty()) {
    menu.addAction(QString::fromUtf8("Report a Bug\u2026"), [openUrl] { openUrl(bugReportUrl()); });
    menu.addAction("Brivane Bug Board", [=] { openUrl(QUrl(site + "/brivane/bugs/")); });
    menu.addAction("Brivane Support", [=] { openUrl(QUrl(site + "/brivane/support/")); });
    menu.addAction("Brivane Website", [=] { openUrl(QUrl(site + "/brivane/")); });
  }
  if (!guide.isEmpty())
    menu.addAction("zAro 29 User Guide (same windows and functions)",
                   [=] { openUrl(QUrl(guide + "/help29/")); });
  QWidget* help = topBar->findChild<QWidget*>("helpButton");
  // The button's lower left corner in screen coordinates, so the menu drops down from it.
  runMenu(menu, help ? help->mapToGlobal(QPoint(0, help->height())) : QCursor::pos());
}

void MainWindow::showPositionMenu(const QPoint& at) {
  QMenu menu;
  const std::string current = Store::get().settings.options.transitionDisplay.position;
  for (const char* position : {"Centre", "Bottom Left", "Bottom Centre", "Bottom Right"}) {
    QAction* a = menu.addAction(position, [position] {
      // Choosing a position also makes the panel visible, so the choice has an effect at once even
      // if the panel was hidden.
      Store::get().updateSettings([position](AppSettings& s) {
        s.options.transitionDisplay.position = position;
        s.options.transitionDisplay.visible = true;
      });
    });
    a->setCheckable(true);
    // Compares the text, not the pointer. A stored position outside these four leaves every entry
    // unticked.
    a->setChecked(current == position);
  }
  runMenu(menu, at);
}

// Brings the buttons and badges in line with the store. Visibility is changed only where it
// differs, because a changed badge makes placeFullscreen run again.
void MainWindow::refreshTopBar() {
  const ProductionState& p = Store::get().production;
  const QString basicText = p.ui.basic ? "Advanced" : "Basic";
  if (basicButton->text() != basicText) basicButton->setText(basicText);
  const auto& closed = p.ui.removedInputs;
  const bool undoable = !closed.empty() || canUndoOpen();
  if (restoreButton->isHidden() == undoable) restoreButton->setVisible(undoable);
  // The order of the tests matters: closed.back() needs a closed input, and undoOpenFirst() can
  // put the replaced production ahead of it. With nothing to undo the old tooltip stays, on a
  // hidden button.
  if (!closed.empty() && !undoOpenFirst())
    restoreButton->setToolTip("Restore closed input: " +
                              QString::fromStdString(closed.back().title));
  else if (undoable)
    restoreButton->setToolTip("Undo the remote caller's open: bring back " +
                              QString::fromStdString(undoOpenName()));
  fullscreenButton->main->setOn(p.outputStatus.fullscreen);
  fullscreenButton->arrow->setOn(p.outputStatus.fullscreen);

  const OutputStatus& o = p.outputStatus;
  bool solo = false;
  // One soloed input or one soloed bus is enough to light the badge.
  for (const InputState& in : std::as_const(p.inputs)) solo = solo || in.audio.solo;
  for (const BusState& bus : p.audio.buses) solo = solo || bus.solo;
  // One entry for each badge, in the order buildTopBar added them. The loop runs to badges.size(),
  // so this array must have at least as many entries.
  const bool wanted[] = {o.recording, anyOf(o.streaming), o.ziredAvazoz,
                         o.external,  anyOf(o.srt),       solo};
  bool changed = false;
  for (std::size_t i = 0; i < badges.size(); ++i)
    if (badges[i]->isHidden() == wanted[i]) {
      badges[i]->setVisible(wanted[i]);
      changed = true;
    }
  // The floating controls are placed by hand, so they are placed again once after the loop, and
  // only if a badge appeared or went away.
  if (changed) placeFullscreen();
  // The recording badge warns while an output's encoder falls behind.
  Btn* record = badges[0];
  // Warn and live are set as opposites, so the badge is never in both states. This also runs while
  // the badge is hidden, so its look is current when it appears.
  record->setWarn(o.encoderBehind);
  record->setLive(!o.encoderBehind);
  record->setToolTip(
      o.encoderBehind ? QString("Recording: an encoder is falling behind, the monitors are drawn "
                                "less often until it catches up")
                      : QString("Recording"));
  Btn* stream = badges[1];
  const bool down = anyOf(o.streamingDown);
  stream->setWarn(down);
  stream->setLive(!down);
  // The tooltip names only the streams that are down; the warning is for the badge as a whole,
  // even if other streams still run.
  stream->setToolTip(down ? "Streaming: no connection on Stream " + numberList(o.streamingDown) +
                                ", reconnecting"
                          : QString("Streaming"));
  Btn* srt = badges[4];
  const bool connected = anyOf(o.srtConnected);
  // Being on is not enough for the live look: without a connection the badge warns and lists the
  // outputs that are on. Once one is connected it turns live and lists the connected ones only, so
  // with outputs 1 and 2 on and just 1 connected the tooltip names 1.
  srt->setLive(connected);
  srt->setWarn(!connected);
  srt->setToolTip(connected
                      ? "SRT Output " + numberList(o.srtConnected) + " connected"
                      : "SRT Output " + numberList(o.srt) + " on, waiting for the connection");
}

}  // namespace brv
