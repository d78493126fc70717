/*
 * Builds the replay controller, docked in the main window or alone in a window of its own, and
 * keeps it in step with the replay engine. Clicks go out to named replay functions or engine
 * calls; the engine's changed signal and the store bring the result back through refresh(), which
 * sets the state of the widgets buildLayout() made. What moves with time, the two bars and the
 * recording label, runs on a timer instead. An event filter on the application adds wheel gestures
 * that work outside the panel too. The monitors are built when shown and torn down when hidden.
 */
#include "show/replay/ui/replay_panel.h"

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "show/replay/replay_engine.h"
#include "show/replay/ui/replay_bars.h"
#include "show/replay/ui/replay_dialogs.h"
#include "show/replay/ui/replay_ui_kit.h"
#include "app/store.h"
#include "engine/view_kind.h"
#include "ui/kit/icons.h"
#include "ui/kit/shell.h"
#include "ui/kit/window.h"
#include "ui/main_window.h"
#include "ui/monitors/gl_view.h"

namespace brv {

using namespace replayui;

namespace {

// Holds the one undocked window for the whole program. The QPointer turns null by itself when the
// window is deleted, so callers test it instead of being told. It is returned by reference so that
// openUndocked can store into it.
QPointer<Window>& undockedPointer() {
  static QPointer<Window> window;
  return window;
}

QString twoDigits(long long v) { return QString::number(v).rightJustified(2, '0'); }

}  // namespace

ReplayPanel* createReplayPanel(Engine& host, QWidget* parent) {
  return new ReplayPanel(host, false, parent);
}

ReplayPanel::ReplayPanel(Engine& host, bool undockedPanel, QWidget* parent)
    : QWidget(parent), undocked(undockedPanel), host_(host) {
  setObjectName("replayPanel");
  setStyleSheet("#replayPanel{background:#1E2328;} QLabel{color:#D8DADD;}");
  setAttribute(Qt::WA_StyledBackground);
  // Has to come first: the connections, the timer and refresh() below use the widgets it creates.
  buildLayout();

  connect(table, &QTableWidget::itemSelectionChanged, this, &ReplayPanel::onSelectionChanged);
  connect(table, &QTableWidget::cellDoubleClicked, this, &ReplayPanel::onCellDoubleClicked);
  connect(table, &QTableWidget::itemChanged, this, &ReplayPanel::onItemChanged);
  connect(table, &QWidget::customContextMenuRequested, this, &ReplayPanel::contextMenu);
  if (ReplayEngine* replay = engine()) {
    connect(replay, &ReplayEngine::changed, this, &ReplayPanel::refresh);
    connect(replay, &ReplayEngine::positionChanged, this, [this] {
      statusBar->update();
      positionBar->update();
    });
  }
  // Changes marked as run time only do not reach refresh(), which goes over all the buttons and
  // the table.
  connect(&Store::get(), &Store::changed, this, [this](const StoreChange& change) {
    if (!change.runTimeOnly()) refresh();
  });
  auto* timer = new QTimer(this);
  // The status text, the playhead and the remaining disk time go on changing while the engine
  // reports nothing, so they are renewed ten times a second.
  connect(timer, &QTimer::timeout, this, [this] {
    statusBar->update();
    positionBar->update();
    updateRecordLabel();
  });
  timer->start(100);
  // Installed on the application, so that wheel events meant for other widgets pass through
  // eventFilter before their receivers get them.
  qApp->installEventFilter(this);
  table->viewport()->installEventFilter(this);
  refresh();
}

ReplayPanel::~ReplayPanel() { qApp->removeEventFilter(this); }

// Creates the widgets and wires their clicks, but leaves most states and some icons blank.
// refresh() fills those in, so a control that shows engine state needs a line there as well as
// here.
void ReplayPanel::buildLayout() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 4, 6, 4);
  layout->setSpacing(4);

  auto* line = new QWidget;
  line->setFixedHeight(1);
  line->setStyleSheet("background:#8B0000;");
  layout->addWidget(line);

  // Header: pin, search, Live, Monitors.
  auto* header = new QHBoxLayout;
  header->setSpacing(4);
  dockButton = makeButton({}, 24, 24,
                          undocked ? "Dock the Instant Replay Controller"
                                   : "Undock the Instant Replay Controller");
  dockButton->setIcon(icon("pin", Qt::white, 16));
  // One button with two meanings. Docked, it opens the separate window; undocked, it closes that
  // window and brings up the Replay tab of the main window.
  connect(dockButton, &QPushButton::clicked, this, [this] {
    if (!undocked) {
      openUndocked(host_);
      return;
    }
    if (QWidget* w = window()) w->close();
    if (UiShell* shell = uiShell()) shell->showBottomTab("Replay");
  });
  header->addWidget(dockButton);
  header->addStretch();
  searchBox = new QComboBox;
  searchBox->setEditable(true);
  searchBox->setFixedSize(130, 22);
  searchBox->lineEdit()->setPlaceholderText("Search");
  searchBox->setStyleSheet("QComboBox{background:#000;color:#fff;border:1px solid #fff;}");
  // The box takes the keyboard on a click, not by tabbing, and Return gives it back.
  searchBox->setFocusPolicy(Qt::ClickFocus);
  searchBox->lineEdit()->setFocusPolicy(Qt::ClickFocus);
  // The table is filtered again as the text changes, without waiting for Return; the search button
  // repeats the same step.
  connect(searchBox, &QComboBox::editTextChanged, this, [this] { rebuildTable(true); });
  connect(searchBox->lineEdit(), &QLineEdit::returnPressed, this,
          [this] { searchBox->lineEdit()->clearFocus(); });
  header->addWidget(searchBox);
  auto* searchButton = makeButton({}, 22, 22, "Search / Filter events by keyword");
  searchButton->setIcon(icon("search", Qt::white, 16));
  connect(searchButton, &QPushButton::clicked, this, [this] { rebuildTable(true); });
  header->addWidget(searchButton);
  auto* clear = makeButton(QString::fromUtf8("✕"), 22, 22, "Clear search");
  connect(clear, &QPushButton::clicked, this, &ReplayPanel::clearSearch);
  header->addWidget(clear);
  header->addSpacing(20);
  liveButton = makeButton("Live", 89, 30,
                          "Live: new events use the current time. Off = Recorded mode (events "
                          "use the position below)");
  connect(liveButton, &QPushButton::clicked, this, [] { runReplayFunction("ReplayLiveToggle"); });
  header->addWidget(liveButton);
  monitorsButton = makeButton("Monitors", 89, 30, "Show the Replay MultiView in this window");
  monitorsButton->setVisible(undocked);
  connect(monitorsButton, &QPushButton::clicked, this, [this] {
    // Tests isHidden(), the widget's own flag, because isVisible() is also false when a parent is
    // not shown. The visibility must change before buildMonitors(), which reads it to decide
    // between filling the grid and leaving it empty.
    multiView->setVisible(multiView->isHidden());
    buildMonitors();
    refresh();
  });
  header->addWidget(monitorsButton);
  header->addStretch();
  layout->addLayout(header);

  // MultiView monitors, hidden at start.
  multiView = new QWidget;
  multiViewGrid = new QGridLayout(multiView);
  multiViewGrid->setContentsMargins(0, 0, 0, 0);
  multiViewGrid->setSpacing(2);
  multiView->setMinimumHeight(220);
  multiView->hide();
  layout->addWidget(multiView, 2);

  // Event lists.
  auto* lists = new QHBoxLayout;
  lists->setSpacing(0);
  // The position in listButtons is the list index, which refresh() uses to name and highlight
  // them. The function names count from 1, so index 0 runs "ReplaySelectEvents1".
  for (int i = 0; i < 20; ++i) {
    auto* b = new QPushButton(QString::number(i + 1));
    b->setFixedSize(37, 28);
    b->setFocusPolicy(Qt::NoFocus);
    connect(b, &QPushButton::clicked, this,
            [i] { runReplayFunction("ReplaySelectEvents" + QString::number(i + 1)); });
    listButtons.push_back(b);
    lists->addWidget(b);
  }
  lists->addStretch();
  layout->addLayout(lists);

  // The event table.
  table = new QTableWidget(0, 5);
  table->verticalHeader()->hide();
  table->verticalHeader()->setDefaultSectionSize(17);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Qt opens no cell editor by itself; double clicks arrive at onCellDoubleClicked instead.
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setShowGrid(false);
  table->setAlternatingRowColors(true);
  table->setFocusPolicy(Qt::ClickFocus);
  table->horizontalHeader()->setHighlightSections(false);
  table->setContextMenuPolicy(Qt::CustomContextMenu);
  table->setMinimumHeight(80);
  table->setStyleSheet(
      "QTableWidget{background:#000;alternate-background-color:#0A182D;color:#fff;border:none;"
      "font-size:11px;} QTableWidget::item:selected{background:#D84D12;color:#fff;}"
      "QHeaderView::section{background:#1A3C75;color:#fff;border:none;border-right:1px solid "
      "#2657AA;padding:2px 4px;font-weight:600;} QTableCornerButton::section{background:#1A3C75;}");
  layout->addWidget(table, 3);

  // Marks, channels, angles.
  auto* marks = new QHBoxLayout;
  marks->setSpacing(6);
  auto* markLabel = new QLabel("Mark");
  markLabel->setStyleSheet("color:#fff;font-weight:700;");
  marks->addWidget(markLabel);
  // Wires a button to a named replay function and hands the button back, so it can be made,
  // connected and placed in one expression. Name and value are captured by copy because this
  // function has returned by the time of a click.
  const auto run = [this](QPushButton* b, const QString& name, const QString& value = {}) {
    connect(b, &QPushButton::clicked, this, [name, value] { runReplayFunction(name, value); });
    return b;
  };
  marks->addWidget(run(makeButton("In", 41, 29, "Start an event at the current time"), "ReplayMarkIn"));
  marks->addWidget(run(makeButton("Out", 41, 29, "Complete the event"), "ReplayMarkOut"));
  marks->addWidget(run(makeButton("- 5", 41, 29, "Create an event from the previous 5 seconds"),
                       "ReplayMarkInOut", "5"));
  marks->addWidget(run(makeButton("- 10", 41, 29, "Previous 10 seconds"), "ReplayMarkInOut", "10"));
  marks->addWidget(run(makeButton("- 20", 41, 29, "Previous 20 seconds"), "ReplayMarkInOut", "20"));
  marks->addSpacing(10);
  abButton = run(makeButton("A|B", 45, 30, "A and B linked (same time, different angles)"),
                 "ReplaySelectChannelAB");
  aButton = run(makeButton("A", 33, 30, "Control channel A only"), "ReplaySelectChannelA");
  bButton = run(makeButton("B", 33, 30, "Control channel B only"), "ReplaySelectChannelB");
  marks->addWidget(abButton);
  marks->addWidget(aButton);
  marks->addWidget(bButton);
  marks->addSpacing(10);
  auto* angles = new QGridLayout;
  angles->setHorizontalSpacing(3);
  angles->setVerticalSpacing(2);
  // Fills angleButtons so that the index is the camera number: 0 holds "P" and 1 to 16 the
  // cameras. refresh() depends on this order. All 16 are created now and those beyond the camera
  // count are hidden later.
  for (int c = 0; c < 2; ++c) {
    auto* name = new QLabel(c == 0 ? "A" : "B");
    name->setStyleSheet("color:#fff;font-weight:700;font-size:10px;");
    angles->addWidget(name, c, 0);
    auto* p = new QPushButton("P");
    p->setFixedSize(31, 26);
    p->setFocusPolicy(Qt::NoFocus);
    p->setToolTip("Use the angles of the playing event");
    p->setStyleSheet(kBaseStyle);
    connect(p, &QPushButton::clicked, this, [c] {
      ReplayEngine* replay = engine();
      // Goes back to the camera the playing clip was cut from; without a clip the click does
      // nothing.
      if (replay && replay->channels[c].clip) replay->setCamera(c, replay->channels[c].clip->camera);
    });
    angles->addWidget(p, c, 1);
    angleButtons[c].push_back(p);
    for (int k = 1; k <= 16; ++k) {
      auto* b = new QPushButton(QString::number(k));
      b->setFixedSize(31, 26);
      b->setFocusPolicy(Qt::NoFocus);
      b->setStyleSheet(kBaseStyle);
      b->setToolTip(QString::number(k));
      const QString name = QString("Replay%1Camera%2").arg(c == 0 ? "A" : "B").arg(k);
      connect(b, &QPushButton::clicked, this, [name] { runReplayFunction(name); });
      angles->addWidget(b, c, k + 1);
      angleButtons[c].push_back(b);
    }
  }
  marks->addLayout(angles);
  marks->addWidget(run(makeButton(QString::fromUtf8("⇆"), 34, 30, "Swap A and B (angles and playback)"),
                       "ReplaySwapChannels"));
  quadButton = run(makeButton("Quad View", 80, 30, "Quad View (channels A, B, C, D)"),
                   "ReplayToggleQuadMode");
  marks->addWidget(quadButton);
  marks->addStretch();
  auto* import = makeButton("Import", 58, 30,
                            "Import Clips: add video files to the event list (each file becomes an "
                            "event)");
  connect(import, &QPushButton::clicked, this, [this] { chooseReplayImport(this); });
  marks->addWidget(import);
  auto* exportButton =
      makeButton("Export", 58, 30, "Export Clips: export the selected events to video files");
  connect(exportButton, &QPushButton::clicked, this, [this] { openReplayExport(this, false); });
  marks->addWidget(exportButton);
  layout->addLayout(marks);

  // Transport.
  auto* transport = new QHBoxLayout;
  transport->setSpacing(4);
  auto* gear = makeButton({}, 30, 30, "Configure Instant Replay");
  gear->setIcon(icon("gear", Qt::white, 16));
  connect(gear, &QPushButton::clicked, this, [this] { openReplaySettings(this); });
  transport->addWidget(gear);
  recordButton = run(makeButton({}, 39, 39, "Start / stop recording"), "ReplayStartStopRecording");
  transport->addWidget(recordButton);
  recordLabel = new QLabel;
  recordLabel->setFixedWidth(130);
  recordLabel->setWordWrap(true);
  recordLabel->setStyleSheet("color:#FF5252;font-size:10px;font-weight:600;");
  transport->addWidget(recordLabel);
  playPauseButton = run(makeButton({}, 45, 39, "Play / Pause"), "ReplayPlayPause");
  transport->addWidget(playPauseButton);
  reverseButton = makeButton(QString::fromUtf8("←"), 30, 30, "Reverse playback direction");
  // Changes the setting itself, as Loop and the music button do; the highlight follows in
  // refresh() from the stored value, not from the click.
  connect(reverseButton, &QPushButton::clicked, this, [] {
    if (ReplayEngine* r = engine(); r && r->cfg())
      r->editCfg([](ReplaySource& c) { c.reverse = !c.reverse; }, false);
  });
  transport->addWidget(reverseButton);
  auto* again = makeButton(QString::fromUtf8("↻"), 44, 39, "Play Last Event");
  again->setStyleSheet(QString(kBaseStyle) + "QPushButton{font-size:20px;}");
  connect(again, &QPushButton::clicked, this, [] {
    if (ReplayEngine* r = engine()) r->playLastEvent(true);
  });
  transport->addWidget(again);
  playEventsButton =
      makeButton("Play Events", 91, 39, "Play the selected events (each checked angle in turn)");
  connect(playEventsButton, &QPushButton::clicked, this, &ReplayPanel::togglePlayEvents);
  transport->addWidget(playEventsButton);
  optionsButton = makeButton(QString::fromUtf8("▾"), 13, 39, "Play options");
  connect(optionsButton, &QPushButton::clicked, this, &ReplayPanel::playOptionsMenu);
  transport->addWidget(optionsButton);
  prevButton = run(makeButton({}, 39, 39, "Previous event / angle"), "ReplayPlayPrevious");
  prevButton->setIcon(icon("prev", Qt::white, 16));
  transport->addWidget(prevButton);
  nextButton = run(makeButton({}, 39, 39, "Next event / angle"), "ReplayPlayNext");
  nextButton->setIcon(icon("next", Qt::white, 16));
  transport->addWidget(nextButton);
  loopButton = makeButton("Loop", 46, 30, "Loop the events until turned off");
  connect(loopButton, &QPushButton::clicked, this, [] {
    if (ReplayEngine* r = engine(); r && r->cfg())
      r->editCfg([](ReplaySource& c) { c.loop = !c.loop; }, false);
  });
  transport->addWidget(loopButton);
  musicButton = makeButton(QString::fromUtf8("♪"), 30, 30, "Play music during events");
  connect(musicButton, &QPushButton::clicked, this, [this] {
    ReplayEngine* r = engine();
    if (!r || !r->cfg()) return;
    // With no music file chosen there is nothing to switch on, so the click leads to the settings
    // instead.
    if (r->cfg()->musicFile.empty()) {
      openReplaySettings(this);
      return;
    }
    r->editCfg([](ReplaySource& c) { c.music = !c.music; }, false);
  });
  transport->addWidget(musicButton);
  transport->addSpacing(8);
  for (int p : {25, 33, 50, 75, 100}) {
    auto* b = makeButton(QString("%1%").arg(p), 40, 29, {});
    connect(b, &QPushButton::clicked, this, [p] {
      if (ReplayEngine* r = engine()) r->setSpeed(p / 100.0);
    });
    // The percentage is kept with its button so that refresh() can light the one that equals the
    // present speed.
    speedButtons.push_back({p, b});
    transport->addWidget(b);
  }
  speedSlider = new QSlider(Qt::Horizontal);
  speedSlider->setRange(0, 100);
  speedSlider->setTickPosition(QSlider::TicksBelow);
  speedSlider->setTickInterval(10);
  speedSlider->setFocusPolicy(Qt::NoFocus);
  // 90 wide where there is room; in a 1280 px main window the row leaves
  // it less, and the recording label beside the record button keeps its
  // width.
  speedSlider->setMinimumWidth(30);
  speedSlider->setMaximumWidth(90);
  // Reacts to the user's changes; refresh() blocks this signal when it moves the slider itself.
  connect(speedSlider, &QSlider::valueChanged, this, [](int v) {
    if (ReplayEngine* r = engine()) r->setSpeed(v / 100.0);
  });
  transport->addWidget(speedSlider);
  transport->addStretch();
  layout->addLayout(transport);

  // Status line with zoom and Jump to Now; the position bar.
  auto* status = new QHBoxLayout;
  zoomButton = makeButton({}, 22, 25, "Zoom the position bar for finer control");
  zoomButton->setIcon(icon("search", Qt::white, 16));
  zoomButton->setCheckable(true);
  connect(zoomButton, &QPushButton::toggled, this, [this](bool on) {
    // Zoomed, the bar covers up to 60 seconds around the playhead; 0 makes it show the whole
    // recording.
    positionBar->zoomSeconds = on ? 60 : 0;
    positionBar->update();
  });
  status->addWidget(zoomButton);
  statusBar = new StatusBar;
  status->addWidget(statusBar, 1);
  auto* now = run(makeButton({}, 29, 26, "Jump to Now"), "ReplayJumpToNow");
  now->setIcon(icon("next", Qt::white, 16));
  status->addWidget(now);
  layout->addLayout(status);
  positionBar = new PositionBar;
  layout->addWidget(positionBar);
}

// Brings all the widgets in line with the engine and can be called at any time. Without a replay
// configuration it disables the panel, empties the table and stops there, so the code further down
// can rely on both the engine and its settings.
void ReplayPanel::refresh() {
  ReplayEngine* replay = engine();
  ReplaySource* c = replay ? replay->cfg() : nullptr;
  setEnabled(c != nullptr);
  if (!c) {
    if (table->rowCount() != 0) {
      // Removing rows can make the table report a selection change; the flag marks it as the
      // panel's own doing and not the user's.
      updating = true;
      table->setRowCount(0);
      updating = false;
    }
    rowIds.clear();
    tableSignature.clear();
    return;
  }
  setButtonState(liveButton, false, c->live);
  setButtonState(monitorsButton, multiView->isVisible(), false);
  const int current = replay->currentList();
  for (int i = 0; i < 20; ++i) {
    QPushButton* b = listButtons[static_cast<std::size_t>(i)];
    // A list without a name of its own shows its number.
    QString text = i < static_cast<int>(c->eventNames.size()) && !c->eventNames[i].empty()
                       ? QString::fromStdString(c->eventNames[i])
                       : QString::number(i + 1);
    // Text, width and style are compared before they are set. This runs on each engine change for
    // 20 buttons, and setting a style sheet makes Qt work out the widget's style again even when
    // it is the same.
    if (b->text() != text) b->setText(text);
    const int advance = QFontMetrics(b->font()).horizontalAdvance(text);
    // Both cases meet at 23 pixels of text, where 23 + 14 = 37. Short texts share that width; 40
    // pixels of text give 54.
    const int w = advance <= 23 ? 37 : advance + 14;
    if (b->width() != w) b->setFixedWidth(w);
    const char* style = i == current ? kCurrentListStyle : kListStyle;
    if (b->styleSheet() != QLatin1String(style)) b->setStyleSheet(style);
  }
  const std::string mode = replay->mode();
  setButtonState(abButton, mode == "AB", false);
  setButtonState(aButton, mode == "A", false);
  setButtonState(bButton, mode == "B", false);
  // One angle button stays visible even when no camera is set up.
  const int n = std::max(replay->cameraCount(), 1);
  for (int ch = 0; ch < 2; ++ch) {
    auto& row = angleButtons[ch];
    if (row[0]->styleSheet() != QLatin1String(kBaseStyle)) row[0]->setStyleSheet(kBaseStyle);
    for (int k = 1; k <= 16; ++k) {
      row[static_cast<std::size_t>(k)]->setVisible(k <= n);
      // Buttons count from 1, the engine's cameras from 0: camera 2 lights button 3.
      setButtonState(row[static_cast<std::size_t>(k)], k - 1 == replay->channels[ch].camera, false);
    }
  }
  setButtonState(quadButton, c->quad, false);
  const bool rec = replay->recording();
  recordButton->setIcon(icon("record", QColor(rec ? "#F6D1D1" : "#D8DADD"), 20));
  setButtonState(recordButton, false, rec);
  // The channels the controls act on at present. The first of them stands for all in the play,
  // event and step buttons, with channel 0 when there are none.
  const std::vector<int> targets = replay->targets("");
  const ReplayEngine::Channel& first = replay->channels[targets.empty() ? 0 : targets.front()];
  // In live mode the button offers play, even if the channel is marked as playing.
  playPauseButton->setIcon(icon(first.playing && !c->live ? "pause" : "play", Qt::white, 18));
  setButtonState(reverseButton, c->reverse, false);
  setButtonState(playEventsButton, first.eventsActive, false);
  // Stepping between events makes sense while an event run is on.
  prevButton->setEnabled(first.eventsActive);
  nextButton->setEnabled(first.eventsActive);
  setButtonState(loopButton, c->loop, false);
  setButtonState(musicButton, c->music, false);
  // Rounded to whole percents before comparing: 0.333 gives 33 and lights the 33% button. A speed
  // such as 0.4 lights none of them.
  const long long percent = roundHalf(c->speed * 100);
  for (auto& [p, b] : speedButtons) setButtonState(b, p == percent, false);
  if (!speedSlider->isSliderDown()) {
    // The slider tops out at 100, so for speed 1.5 it is set to 100. If valueChanged got through,
    // that would be sent back as a new speed of 1.0.
    const QSignalBlocker block(speedSlider);
    speedSlider->setValue(static_cast<int>(roundHalf(std::min(c->speed, 1.0) * 100)));
  }
  rebuildTable(false);
  statusBar->update();
  positionBar->update();
  // Covers the case where the grid is shown but still empty, for instance because the inputs came
  // later. A filled grid is left alone, as rebuilding would create new views on each refresh.
  if (multiView->isVisible() && multiViewGrid->count() == 0) buildMonitors();
}

// Empties the grid and fills it again from the present inputs and cameras. When the grid is hidden
// it stops after emptying, so no views are kept for monitors nobody sees.
void ReplayPanel::buildMonitors() {
  // takeAt() gives up the layout item but leaves the widget with its parent, so both need
  // deleting. The widget goes by deleteLater(), once control is back in the event loop.
  while (QLayoutItem* item = multiViewGrid->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  if (multiView->isHidden()) return;
  ReplayEngine* replay = engine();
  ReplaySource* c = replay ? replay->cfg() : nullptr;
  const auto monitor = [this](const ViewKind& kind, const QString& caption) {
    auto* box = new QWidget;
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    // The view is a child of the box, so deleting the box takes it along.
    v->addWidget(new GLView(host_, kind, 2, box), 1);
    auto* label = new QLabel(caption);
    label->setStyleSheet("background:#1A3C75;color:#fff;font-weight:600;padding:1px 4px;");
    v->addWidget(label);
    return box;
  };
  const auto inputView = [](const std::string& key) {
    ViewKind k;
    k.kind = ViewKind::kInput;
    k.key = key;
    return k;
  };
  // Counts the columns in use, for the stretch factors at the end. A has column 0 and B column 1,
  // both two rows high; the cameras start at column 2 even if A or B is missing.
  int columns = 0;
  if (replay && replay->inputA()) {
    multiViewGrid->addWidget(monitor(inputView(replay->inputA()->key), "A"), 0, 0, 2, 1);
    columns = 1;
  }
  if (replay && replay->inputB()) {
    multiViewGrid->addWidget(monitor(inputView(replay->inputB()->key), "B"), 0, 1, 2, 1);
    columns = 2;
  }
  if (c) {
    const int slots = std::min<int>(16, static_cast<int>(c->cameras.size()));
    // Rows per column: 2 for up to 8 camera slots, 4 above that. Slots without a source count here
    // too.
    const int d = slots <= 8 ? 2 : 4;
    int j = 0;
    for (int s = 0; s < slots; ++s) {
      const auto& source = c->cameras[static_cast<std::size_t>(s)];
      // Empty slots leave no gap: j counts the monitors placed, while s stays the slot number used
      // for the caption. With 2 rows, the fourth monitor (j = 3) lands in row 1, column 3.
      if (!source || source->empty()) continue;
      ViewKind kind;
      // "Output" stands for the program output; any other value is taken as an input key.
      if (*source == "Output")
        kind.kind = ViewKind::kOutput;
      else
        kind = inputView(*source);
      const int col = j / d + 2;
      multiViewGrid->addWidget(monitor(kind, replay->cameraName(s)), j % d, col);
      columns = std::max(columns, col + 1);
      ++j;
    }
  }
  // A and B get twice the stretch of a camera column.
  for (int col = 0; col < columns; ++col) multiViewGrid->setColumnStretch(col, col < 2 ? 2 : 1);
}

// Builds the text beside the record button, empty when nothing is being recorded. It takes the
// free space as an argument, so the disk is asked in updateRecordLabel and this part is plain
// arithmetic.
QString ReplayPanel::recordLabelText(long long freeBytes) const {
  ReplayEngine* replay = engine();
  if (!replay || !replay->recording()) return {};
  const ReplaySource* c = replay->cfg();
  // Mbit/s per camera; 96 holds for any quality not named below. A custom rate is kept at 1 or
  // more, so the division cannot meet zero.
  double rate = 96;
  if (c) {
    if (c->quality == "Custom")
      rate = std::max(c->bitrate, 1.0);
    else if (c->quality == "SQ")
      rate = 64;
    else if (c->quality == "LQ")
      rate = 40;
  }
  long long seconds = 0;
  // Bytes to bits, divided by the rate of all cameras together. With 108e9 bytes free and four
  // cameras at 96: 864e9 / 384e6 = 2250 seconds, shown as 00:37:30. A negative count means the
  // space is not known and skips the sum.
  if (freeBytes >= 0)
    seconds = static_cast<long long>(std::trunc(
        static_cast<double>(freeBytes) * 8 / (rate * 1e6 * std::max(replay->cameraCount(), 1))));
  // Until there is a recorded start to show, the first line reads "Recording…".
  const double start = replay->recordedStart(-1);
  const QString head = start > 0 ? ReplayEngine::formatTime(start, true) : QString::fromUtf8("Recording…");
  // Hours are not wrapped at 24, so 100 hours show as 100:00:00.
  return QString("%1\n%2:%3:%4 remaining")
      .arg(head, twoDigits(seconds / 3600), twoDigits((seconds / 60) % 60),
           twoDigits(seconds % 60));
}

// Runs on the 100 ms timer and sets the label when its text differs, which spares a layout on most
// ticks.
void ReplayPanel::updateRecordLabel() {
  ReplayEngine* replay = engine();
  if (!replay || !replay->recording()) {
    if (!recordLabel->text().isEmpty()) recordLabel->clear();
    return;
  }
  // Stays -1 if no free space function is set or it gives no answer.
  long long free = -1;
  if (replay->freeSpace)
    if (auto bytes = replay->freeSpace(replay->sessionFolder())) free = *bytes;
  const QString text = recordLabelText(free);
  if (recordLabel->text() != text) recordLabel->setText(text);
}

void ReplayPanel::clearSearch() {
  // Emptying the text fires editTextChanged, which rebuilds the table without the filter, so no
  // call is needed here.
  searchBox->setEditText(QString());
  searchBox->lineEdit()->clearFocus();
}

QWidget* ReplayPanel::undockedWindow() { return undockedPointer().data(); }

// Allows one undocked window at a time: if it exists, it is brought to the front and nothing new
// is built. Otherwise a window with its own panel is made, apart from the docked one, and both
// follow the same engine.
void ReplayPanel::openUndocked(Engine& host) {
  QPointer<Window>& pointer = undockedPointer();
  if (pointer) {
    pointer->raise();
    pointer->activateWindow();
    return;
  }
  auto* window = new Window("Instant Replay Controller", 1180, 720, nullptr, true);
  pointer = window;
  // Done before show(), since changing the flags of a visible window hides it.
  window->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                         Qt::WindowCloseButtonHint);
  window->setProperty("brvShortcuts", true);
  // The window has no parent that would take it down, so it is closed when the application quits.
  QObject::connect(qApp, &QCoreApplication::aboutToQuit, window, &QWidget::close);
  window->hideFooter();
  window->bodyLayout->setContentsMargins(0, 0, 0, 0);
  window->bodyLayout->addWidget(new ReplayPanel(host, true, window));
  window->setSizeGripEnabled(true);
  window->show();
  if (UiShell* shell = uiShell()) shell->showBottomTab(QString());
}

// Sees the events of the whole application, so the type is tested first and other events pass at
// little cost. Returning true keeps an event from its receiver.
bool ReplayPanel::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::Wheel) return handleWheel(watched, static_cast<QWheelEvent*>(event));
  if (watched == table->viewport() &&
      (type == QEvent::MouseButtonPress || type == QEvent::MouseMove ||
       type == QEvent::MouseButtonRelease))
    return tableMouse(event);
  return false;
}

// Turns the wheel into a gesture: Ctrl or Meta jumps by frames, Alt seeks, Shift changes the
// speed, and a plain wheel changes the speed while something plays. Returning false leaves the
// event to the widget under the pointer, so normal scrolling depends on the early exits.
bool ReplayPanel::handleWheel(QObject* receiver, QWheelEvent* event) {
  // An application filter also gets events sent to objects that are not widgets, such as native
  // window objects; the cast sorts those out.
  auto* widget = qobject_cast<QWidget*>(receiver);
  // A panel on a tab that is not showing, or one without a replay configuration, must not react to
  // the wheel.
  if (!widget || !isVisible() || !isEnabled()) return false;
  // An open dialog or menu keeps the wheel for itself.
  if (QApplication::activeModalWidget() || QApplication::activePopupWidget()) return false;
  QWidget* top = widget->window();
  QWidget* mainWindow = MainWindow::instance();
  // Accepts the panel's own window and the main window, so an undocked panel also answers gestures
  // made over the main window.
  if (top != window() && (!mainWindow || top != mainWindow)) return false;
  ReplayEngine* replay = engine();
  if (!replay) return false;
  // Drops flags such as the keypad one. The comparisons below want an exact match, so a
  // combination like Ctrl+Shift is no gesture and passes through.
  const Qt::KeyboardModifiers mods =
      event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier |
                            Qt::MetaModifier);
  enum { Jump, Seek, Speed } gesture;
  if (mods == Qt::ControlModifier || mods == Qt::MetaModifier) {
    gesture = Jump;
  } else if (mods == Qt::AltModifier) {
    gesture = Seek;
  } else if (mods == Qt::ShiftModifier) {
    gesture = Speed;
  } else if (mods == Qt::NoModifier) {
    // Without a key the wheel must still scroll lists, so it counts as a speed gesture over this
    // panel but outside the event table, and while a channel plays.
    const bool playing = replay->channels[0].playing || replay->channels[1].playing;
    const bool inTable = widget == table || table->isAncestorOf(widget);
    if (!playing || !isAncestorOf(widget) || inTable) return false;
    gesture = Speed;
  } else {
    return false;
  }
  // Alt turns a vertical wheel horizontal on some platforms.
  const QPoint delta = event->angleDelta();
  wheelRemainder += delta.y() != 0 ? delta.y() : delta.x();
  // 120 is one notch of an ordinary wheel; touchpads and fine wheels send less at a time. The
  // parts add up across events, and the event is held back even before a full step is reached, so
  // that nothing below scrolls meanwhile.
  if (wheelRemainder > -120 && wheelRemainder < 120) return true;
  const int steps = wheelRemainder / 120;
  // The rest is carried over: three events of 50 make 150, which is one step with 30 kept.
  // Division cuts towards zero, so -150 gives -1 step and keeps -30.
  wheelRemainder -= steps * 120;
  if (gesture == Jump) {
    runReplayFunction("ReplayJumpFrames", QString::number(steps));
  } else if (gesture == Seek) {
    // Live mode and playback are ended first, so that the position stays where the seek puts it.
    // One step is a second, counted from the playhead.
    if (replay->live()) replay->setLive(false);
    for (int ch : replay->targets("")) replay->channels[ch].playing = false;
    replay->seek(replay->displayPos(-1) + steps * 1000.0);
  } else {
    // Five percent a step, rounded to whole percents so that repeated steps gather no floating
    // point error: 0.3 and one step give exactly 35 / 100.
    replay->setSpeed(static_cast<double>(roundHalf((replay->speed() + steps * 0.05) * 100)) / 100);
  }
  return true;
}

}  // namespace brv
