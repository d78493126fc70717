/*
 * Builds the single window in which readers and their regions are set up and watched. It stores
 * the ids of the current reader and region and fetches the settings afresh when it needs them:
 * edits go out through editReader, and refresh writes the stored state back into the controls.
 * refresh follows store changes, while updateLive runs on a timer and shows readings, status and
 * pictures. updating_ is raised while code fills the controls, so that their signals do not return
 * as edits. The window watches the reader it shows and moves that watch when the reader changes.
 */
#include "show/scoreocr/ui/ocr_window.h"

#include <algorithm>
#include <cmath>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTabBar>
#include <QTableWidget>
#include <QTimer>

#include "app/store.h"
#include "show/scoreocr/readers.h"
#include "show/scoreocr/reading_rules.h"
#include "show/scoreocr/runtime.h"
#include "show/scoreocr/state_document.h"
#include "show/scoreocr/ui/picture_view.h"
#include "ui/kit/button.h"
#include "ui/kit/icons.h"
#include "ui/kit/stored_choice.h"
#include "ui/kit/toast.h"
#include "ui/kit/window.h"
#include "ui/main_window.h"

namespace brv::ocr {

// A negative confidence, meaning that recognition did not run, shows as a dash; 0.874 shows as
// 87%.
QString confidenceText(double confidence) {
  if (confidence < 0) return QStringLiteral("\u2014");
  return QString::number(static_cast<int>(std::lround(confidence * 100))) + "%";
}

// For display alone: the stored field value remains "Title", and the field box carries it as item
// data.
QString fieldLabel(const std::string& field) {
  return field == "Title" ? QStringLiteral("Scoreboard Title") : QString::fromStdString(field);
}

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// Panel controls change a region through edit, which adds the updating_ guard and an optional new
// read, then editRegion, which finds the region by id, then editReaderNow, which supplies the
// reader id. The picture view's callbacks enter at editRegion or editReaderNow, since they carry
// their own region id or change the list itself.
class OcrWindow : public Window {
 public:
  explicit OcrWindow(const std::string& readerId);
  ~OcrWindow() override;

  void selectReader(const std::string& id);
  bool currentReader(OcrReader& out);
  void refresh(bool withRegion);
  void updateLive();

 private:
  void buildReaderBar();
  void buildRegionPanel(QWidget* panel);
  void editReaderNow(const std::function<void(OcrReader&)>& change);
  void editRegion(const std::string& regionId, const std::function<void(OcrRegion&)>& change);
  void edit(const std::function<void(OcrRegion&)>& change, bool reread);
  void readAgain(const std::string& regionId);
  void loadRegion();
  void selectRegionRow();
  void setCell(int row, int column, const QString& text, bool red, bool colour);
  void writeRegionRows(const OcrReader& reader);
  void updateRegionDetails(const OcrReader& reader, const ReaderLive* live, const QImage& picture);

  // readerId_ and regionId_ are the current choice, empty for none. watchedId_ is the reader whose
  // watch this window has to end, kept apart because readerId_ can be cleared or replaced first.
  // inputsKey_ describes the input list from which the two input boxes were last filled.
  std::string readerId_, regionId_, watchedId_, inputsKey_;
  // refreshing_ turns away a refresh that arrives during another. scoreboardAvailable_ is worked
  // out in refresh and read by writeRegionRows, so it must be set before the rows are written.
  bool updating_ = false, refreshing_ = false, scoreboardAvailable_ = false;
  // These three name what the detail pictures show at present: region, time of reading and
  // picture. updateRegionDetails skips its drawing when all three still match; a stamp of -1
  // forces it.
  std::string shownRegionId_;
  double shownStamp_ = -1.0;
  qint64 shownPictureKey_ = 0;

  QTabBar* readerTabs_ = nullptr;
  QLineEdit* nameEdit_ = nullptr;
  QComboBox* inputBox_ = nullptr;
  Btn* startButton_ = nullptr;
  Btn* freezeButton_ = nullptr;
  QDoubleSpinBox* rateSpin_ = nullptr;
  QSpinBox* stableSpin_ = nullptr;
  QComboBox* scoreboardBox_ = nullptr;
  QCheckBox* followClockCheck_ = nullptr;
  QLabel* statusLabel_ = nullptr;
  QLabel* noteLabel_ = nullptr;
  PictureView* view_ = nullptr;

  QTableWidget* regionTable_ = nullptr;
  QGroupBox* regionGroup_ = nullptr;
  QLineEdit* regionNameEdit_ = nullptr;
  QComboBox* kindBox_ = nullptr;
  QComboBox* channelBox_ = nullptr;
  QComboBox* polarityBox_ = nullptr;
  QCheckBox* autoThresholdCheck_ = nullptr;
  QSpinBox* thresholdSpin_ = nullptr;
  QLabel* digitsLabel_ = nullptr;
  QSpinBox* digitsSpin_ = nullptr;
  QLabel* slantLabel_ = nullptr;
  QDoubleSpinBox* skewSpin_ = nullptr;
  QLabel* joinGapsLabel_ = nullptr;
  QSpinBox* joinGapsSpin_ = nullptr;
  QLabel* languageLabel_ = nullptr;
  QComboBox* languageBox_ = nullptr;
  QComboBox* fieldBox_ = nullptr;
  QSpinBox* minConfidenceSpin_ = nullptr;
  QCheckBox* boardCheckBox_ = nullptr;
  QLabel* regionPicture_ = nullptr;
  QLabel* readPicture_ = nullptr;
  QLabel* resultLabel_ = nullptr;
};

// The window deletes itself when closed, and QPointer then turns null by itself, so the next
// opening makes a new window and no dangling pointer is left.
QPointer<OcrWindow>& openWindow() {
  static QPointer<OcrWindow> window;
  return window;
}

// The widgets are built before the first refresh, which writes into nearly all of them without
// testing for null.
OcrWindow::OcrWindow(const std::string& readerId)
    : Window("Scoreboard OCR", 1240, 760, MainWindow::instance(), true) {
  setAttribute(Qt::WA_DeleteOnClose);
  setSizeGripEnabled(true);
  hideFooter();
  bodyLayout->setSpacing(6);

  buildReaderBar();
  statusLabel_ = new QLabel;
  statusLabel_->setWordWrap(true);
  statusLabel_->setStyleSheet("color:#AEB4BA;");
  bodyLayout->addWidget(statusLabel_);

  auto* splitter = new QSplitter(Qt::Horizontal);
  view_ = new PictureView;
  splitter->addWidget(view_);
  auto* panel = new QWidget;
  buildRegionPanel(panel);
  splitter->addWidget(panel);
  splitter->setStretchFactor(0, 3);
  splitter->setStretchFactor(1, 2);
  splitter->setSizes({720, 480});
  bodyLayout->addWidget(splitter, 1);

  auto* help = new QLabel(
      "Drag on the picture to add a region; drag a region to move it, its corners to resize it; "
      "Delete removes it. Freeze holds the picture while you draw. Start publishes the values: to "
      "the Data Source of the reader (Data Sources Manager \u25B8 Bindings: bind Title fields to "
      "its columns, one column per region) and, with a Scoreboard field, straight into the "
      "Scoreboard input.");
  help->setWordWrap(true);
  help->setStyleSheet("color:#AEB4BA;");
  bodyLayout->addWidget(help);
  noteLabel_ = new QLabel(textEngineNote());
  noteLabel_->setWordWrap(true);
  noteLabel_->setStyleSheet("color:#FFB300;");
  noteLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  noteLabel_->setVisible(!noteLabel_->text().isEmpty());
  bodyLayout->addWidget(noteLabel_);

  // A store change refreshes without reloading the region controls, so a value being entered there
  // is not overwritten. The window is the connection's context, so the connection ends with it.
  connect(&Store::get(), &Store::changed, this, [this] { refresh(false); });
  // Live readings are polled about seven times a second, apart from the refresh on store changes.
  auto* timer = new QTimer(this);
  timer->setInterval(150);
  connect(timer, &QTimer::timeout, this, [this] { updateLive(); });
  timer->start();

  readerId_ = readerId;
  const std::vector<OcrReader> list = readers();
  if (readerId_.empty() && !list.empty()) readerId_ = list.front().id;
  // With no reader stored, one is created and added at once, so the window opens on something that
  // can be edited.
  if (list.empty()) {
    const OcrReader fresh = newReader();
    addReader(fresh);
    readerId_ = fresh.id;
  }
  // watchedId_ is noted together with the call, because the destructor and selectReader rely on it
  // to end the watch.
  watchedId_ = readerId_;
  watch(watchedId_, true);
  refresh(true);
}

// Ends the watch of the reader shown last; the empty id means that none is held.
OcrWindow::~OcrWindow() {
  if (!watchedId_.empty()) watch(watchedId_, false);
}

// Builds the tab row and the settings row and connects them. The handlers read the current reader
// when they run and hold no copy from the time of building, so they stay right after the tabs
// change.
void OcrWindow::buildReaderBar() {
  auto* bar = new QHBoxLayout;
  bar->setSpacing(6);
  readerTabs_ = new QTabBar;
  readerTabs_->setExpanding(false);
  readerTabs_->setDrawBase(false);
  bar->addWidget(readerTabs_, 1);
  auto* add = new Btn("", "Add a reader (another input / scoreboard)");
  add->setIcon(icon("plus", QColor("#D8DADD"), 16));
  bar->addWidget(add);
  auto* remove = new QPushButton("Remove Reader");
  bar->addWidget(remove);
  bodyLayout->addLayout(bar);

  auto* row = new QHBoxLayout;
  row->setSpacing(6);
  row->addWidget(new QLabel("Name"));
  nameEdit_ = new QLineEdit;
  nameEdit_->setFixedWidth(150);
  nameEdit_->setToolTip("Reader name: the Data Source of its values has it, and functions take it as Value");
  row->addWidget(nameEdit_);
  row->addWidget(new QLabel("Input"));
  inputBox_ = new QComboBox;
  inputBox_->setMinimumWidth(200);
  inputBox_->setToolTip(
      "The input that shows the scoreboard (camera, NDI, capture card, video file \u2026)");
  row->addWidget(inputBox_, 1);
  startButton_ = new Btn("Start",
                         "Start reading: the values go to the reader's Data Source (Title fields "
                         "bound to it) and the Scoreboard. Stopped, nothing is published "
                         "(ScoreOCRStart / ScoreOCRStop)");
  startButton_->setFixedWidth(70);
  row->addWidget(startButton_);
  freezeButton_ = new Btn("Freeze", "Hold the current picture: draw the regions on a still frame (ScoreOCRFreeze)");
  freezeButton_->setFixedWidth(70);
  row->addWidget(freezeButton_);
  auto* testAll = new QPushButton("Test All");
  testAll->setToolTip("Read all regions once now (published only while the reader is started)");
  row->addWidget(testAll);
  row->addSpacing(8);
  row->addWidget(new QLabel("Rate"));
  rateSpin_ = new QDoubleSpinBox;
  rateSpin_->setRange(0.5, 30.0);
  rateSpin_->setDecimals(1);
  rateSpin_->setSuffix(" /s");
  rateSpin_->setToolTip(
      "Reads per second of all regions. Text and printed figures are recognised again only when "
      "their picture changed (a running clock), so a big board keeps up");
  row->addWidget(rateSpin_);
  row->addWidget(new QLabel("Stable reads"));
  stableSpin_ = new QSpinBox;
  stableSpin_->setRange(1, 10);
  stableSpin_->setToolTip(
      "A value is published once it reads the same this many times in a row (2 or more keeps out "
      "misreads while the board changes). A running clock is published at every step: a time that "
      "follows on from the last one needs no repeat");
  row->addWidget(stableSpin_);
  row->addSpacing(8);
  row->addWidget(new QLabel("Scoreboard"));
  scoreboardBox_ = new QComboBox;
  scoreboardBox_->setMinimumWidth(150);
  scoreboardBox_->setToolTip("Scoreboard input whose fields the regions drive (their Scoreboard field)");
  row->addWidget(scoreboardBox_);
  followClockCheck_ = new QCheckBox("Follow clock");
  followClockCheck_->setToolTip(
      "Start and stop the Scoreboard's game clock as the read clock runs and stands");
  row->addWidget(followClockCheck_);
  bodyLayout->addLayout(row);

  connect(add, &QPushButton::clicked, this, [this] {
    const OcrReader r = newReader();
    addReader(r);
    selectReader(r.id);
  });
  // The reader is copied out first, so its id and name stay usable after the removal.
  connect(remove, &QPushButton::clicked, this, [this] {
    OcrReader r;
    if (!currentReader(r)) return;
    if (!askYesNo(QString("Remove the reader %1 and its regions?").arg(q(r.name)), "Brivane")) return;
    // This refreshes, and currentReader then falls back to the first reader, which may be the very
    // one being removed. That is why the id is cleared again after the removal: the second refresh
    // picks the first reader still in the list and moves the watch to it.
    selectReader("");
    removeReader(r.id);
    readerId_.clear();
    refresh(true);
  });
  // Tabs carry the reader id as data, so the handler does not depend on tab position matching the
  // reader list. Index -1 means that no tab is left.
  connect(readerTabs_, &QTabBar::currentChanged, this, [this](int index) {
    if (updating_ || index < 0) return;
    selectReader(readerTabs_->tabData(index).toString().toStdString());
  });
  // An empty name is not stored; the old one returns to the box at a later refresh once the box
  // has lost the focus.
  connect(nameEdit_, &QLineEdit::editingFinished, this, [this] {
    const std::string name = nameEdit_->text().trimmed().toStdString();
    if (name.empty()) return;
    editReaderNow([&](OcrReader& r) { r.name = name; });
  });
  // activated fires for a choice by the user and not for one made by code, so the combo boxes here
  // need no updating_ test. A new input also ends a freeze, since the held picture came from the
  // old input.
  connect(inputBox_, &QComboBox::activated, this, [this](int i) {
    const std::string key = inputBox_->itemData(i).toString().toStdString();
    editReaderNow([&](OcrReader& r) { r.input = key; });
    if (!readerId_.empty()) setFrozen(readerId_, false);
  });
  // The new state comes from the stored reader and not from the button's look, so a start or stop
  // made elsewhere is not undone by a stale button.
  connect(startButton_, &QPushButton::clicked, this, [this] {
    OcrReader r;
    if (!currentReader(r)) return;
    setRunning(r.id, !r.running);
    refresh(false);
  });
  connect(freezeButton_, &QPushButton::clicked, this, [this] {
    if (readerId_.empty()) return;
    setFrozen(readerId_, !frozen(readerId_));
    refresh(false);
  });
  // An empty region id asks for all regions of the reader.
  connect(testAll, &QPushButton::clicked, this, [this] { readAgain(""); });
  // valueChanged fires for setValue in code as well; without the updating_ test each refresh would
  // write the shown, rounded value back as an edit.
  connect(rateSpin_, &QDoubleSpinBox::valueChanged, this, [this](double v) {
    if (!updating_) editReaderNow([v](OcrReader& r) { r.rate = v; });
  });
  connect(stableSpin_, &QSpinBox::valueChanged, this, [this](int v) {
    if (!updating_) editReaderNow([v](OcrReader& r) { r.stableReads = v; });
  });
  connect(scoreboardBox_, &QComboBox::activated, this, [this](int i) {
    const std::string key = scoreboardBox_->itemData(i).toString().toStdString();
    editReaderNow([&](OcrReader& r) { r.scoreboard = key; });
  });
  connect(followClockCheck_, &QCheckBox::toggled, this, [this](bool on) {
    if (!updating_) editReaderNow([on](OcrReader& r) { r.followClock = on; });
  });
}

// The one place that supplies the current reader id to editReader; without a current reader the
// change is dropped.
void OcrWindow::editReaderNow(const std::function<void(OcrReader&)>& change) {
  if (!readerId_.empty()) editReader(readerId_, change, true);
}

// The region is looked up by id inside the edit, so a change for a region deleted meanwhile does
// nothing. The reference given to the callback is good for that call alone.
void OcrWindow::editRegion(const std::string& regionId, const std::function<void(OcrRegion&)>& change) {
  editReaderNow([&](OcrReader& r) {
    for (OcrRegion& region : r.regions)
      if (region.id == regionId) change(region);
  });
}

// The callback holds a QPointer and not a bare this: the window may be closed and deleted before
// the read is done, and the callback then does nothing.
void OcrWindow::readAgain(const std::string& regionId) {
  if (readerId_.empty()) return;
  QPointer<OcrWindow> self(this);
  testRead(readerId_, regionId, [self] {
    if (self) self->refresh(false);
  });
}

// The change is stored before the new read is asked for, so the read can use it. Callers pass
// reread = false for the scoreboard field, the board check and the minimum confidence, which leave
// the way the picture is read unchanged.
void OcrWindow::edit(const std::function<void(OcrRegion&)>& change, bool reread) {
  if (updating_ || regionId_.empty()) return;
  editRegion(regionId_, change);
  if (reread) readAgain(regionId_);
}

// Choosing the current reader again does nothing, which keeps the chosen region. An empty id goes
// through and lets go of the reader. The region choice is cleared because it belongs to the old
// reader; refresh then takes the new reader's first region.
void OcrWindow::selectReader(const std::string& id) {
  if (id == readerId_ && !id.empty()) return;
  if (!watchedId_.empty()) watch(watchedId_, false);
  readerId_ = id;
  regionId_.clear();
  view_->selected.clear();
  watchedId_ = id;
  if (!id.empty()) watch(id, true);
  refresh(true);
}

// Copies the current reader into out, and does more than look: when the id is no longer in the
// list, it switches to the first reader and moves the watch there. So a reader removed elsewhere
// is replaced at the next tick. With an empty list it returns false and leaves out and the ids
// unchanged.
bool OcrWindow::currentReader(OcrReader& out) {
  const std::vector<OcrReader> list = readers();
  if (list.empty()) return false;
  for (const OcrReader& r : list)
    if (r.id == readerId_) {
      out = r;
      return true;
    }
  readerId_ = list.front().id;
  if (watchedId_ != readerId_) {
    // Reached when the shown reader has vanished or the id was cleared; the comparison above keeps
    // a reader already watched from being watched again.
    if (!watchedId_.empty()) watch(watchedId_, false);
    watchedId_ = readerId_;
    watch(watchedId_, true);
  }
  out = list.front();
  return true;
}

// Writes the stored state into the window. withRegion also reloads the region's controls; it is
// true when the reader or region choice has changed, and false for store changes, so that entries
// in progress survive.
void OcrWindow::refresh(bool withRegion) {
  if (refreshing_) return;
  refreshing_ = updating_ = true;
  const std::vector<OcrReader> list = readers();
  OcrReader reader;
  const bool has = currentReader(reader);

  // Tabs are reused by position, with surplus ones removed and lacking ones added. Signals are
  // blocked because removing a tab or setting the current one would otherwise report a tab change.
  readerTabs_->blockSignals(true);
  while (readerTabs_->count() > static_cast<int>(list.size())) readerTabs_->removeTab(readerTabs_->count() - 1);
  for (int i = 0; i < static_cast<int>(list.size()); ++i) {
    if (i >= readerTabs_->count()) readerTabs_->addTab(QString());
    readerTabs_->setTabText(i, q(list[i].name) + (list[i].running ? QStringLiteral("  \u25CF") : QString()));
    readerTabs_->setTabData(i, q(list[i].id));
    if (has && list[i].id == reader.id) readerTabs_->setCurrentIndex(i);
  }
  readerTabs_->blockSignals(false);

  regionGroup_->setEnabled(has);
  if (has) {
    // A field with the focus is left alone, or a store change from elsewhere would wipe out what
    // is being typed. The rate and stable reads boxes below follow the same rule.
    if (!nameEdit_->hasFocus()) nameEdit_->setText(q(reader.name));
    // The key, number and title of each input are joined into one string, and the boxes are
    // refilled when it differs from the last one. Refilling at each store change would close an
    // open list and lose its position.
    QString signature;
    for (const InputState& in : std::as_const(Store::get().production.inputs))
      signature += q(in.key) + "|" + QString::number(in.number) + q(in.title) + ";";
    if (signature.toStdString() != inputsKey_) {
      inputsKey_ = signature.toStdString();
      inputBox_->clear();
      scoreboardBox_->clear();
      inputBox_->addItem("(Choose the input that shows the scoreboard)", QString());
      scoreboardBox_->addItem("First Scoreboard input", QString());
      // Scoreboard inputs go into the scoreboard box and all others into the picture box, so a
      // Scoreboard input is not offered as a source to read.
      for (const InputState& in : std::as_const(Store::get().production.inputs)) {
        const QString text = QString("%1  %2").arg(in.number).arg(q(in.title));
        (in.type == "Scoreboard" ? scoreboardBox_ : inputBox_)->addItem(text, q(in.key));
      }
    }
    selectStoredInput(inputBox_, q(reader.input));
    selectStoredInput(scoreboardBox_, q(reader.scoreboard));
    if (!rateSpin_->hasFocus()) rateSpin_->setValue(reader.rate);
    if (!stableSpin_->hasFocus()) stableSpin_->setValue(reader.stableReads);
    followClockCheck_->setChecked(reader.followClock);
    startButton_->setOn(reader.running);
    startButton_->setText(reader.running ? "Stop" : "Start");
    freezeButton_->setOn(frozen(reader.id));
    // With no scoreboard chosen, any Scoreboard input will do; with one chosen, that very input
    // has to exist. The result drives the warning signs in the rows written next.
    scoreboardAvailable_ = false;
    for (const InputState& in : std::as_const(Store::get().production.inputs))
      if (in.type == "Scoreboard" && (reader.scoreboard.empty() || reader.scoreboard == in.key))
        scoreboardAvailable_ = true;
    writeRegionRows(reader);
    // The chosen region may have been deleted or may belong to another reader. The first region
    // then takes its place, or none when the reader has no regions.
    bool valid = false;
    for (const OcrRegion& r : reader.regions) valid = valid || r.id == regionId_;
    if (!valid) regionId_ = reader.regions.empty() ? std::string() : reader.regions.front().id;
    view_->selected = regionId_;
    selectRegionRow();
  }
  // Both flags drop before loadRegion, which raises and clears updating_ for itself.
  updating_ = refreshing_ = false;
  if (withRegion) loadRegion();
  updateLive();
}

// Shows the newest readings without touching the settings controls. It runs on each tick, so
// texts, style and pictures are set again mainly when they differ, and it fetches the reader anew
// each time because regions can change between ticks.
void OcrWindow::updateLive() {
  OcrReader reader;
  if (!currentReader(reader)) {
    statusLabel_->setText("Add a reader");
    return;
  }
  const ReaderLive* l = live(reader.id);
  QImage picture;
  // A frozen picture takes precedence over the running preview, so regions are drawn on the held
  // frame.
  if (l) picture = !l->frozen.isNull() ? l->frozen : l->preview;
  view_->message = l && !l->status.isEmpty() ? l->status
                   : reader.input.empty()    ? QStringLiteral("Choose the input that shows the scoreboard")
                                             : QStringLiteral("Waiting for the picture\u2026");
  // The cache key identifies the image content without comparing pixels; an unchanged picture
  // costs no repaint here.
  if (picture.cacheKey() != view_->picture.cacheKey()) {
    view_->picture = picture;
    view_->update();
  }

  // Live rows and the view's regions.
  if (regionTable_->rowCount() != static_cast<int>(reader.regions.size()))
    regionTable_->setRowCount(static_cast<int>(reader.regions.size()));
  std::vector<ViewRegion> shown;
  for (int i = 0; i < static_cast<int>(reader.regions.size()); ++i) {
    const OcrRegion& region = reader.regions[i];
    ViewRegion v;
    v.id = region.id;
    v.label = q(region.name);
    v.rect = QRectF(region.x, region.y, region.w, region.h);
    // A region without an entry in the live readings has not been read yet; its three live cells
    // are emptied below.
    const RegionReading* read = nullptr;
    if (l)
      if (const auto it = l->readings.find(region.id); it != l->readings.end()) read = &it->second;
    if (read) {
      // While running, the label on the picture is the published value; while stopped, it is the
      // raw read, as nothing is being published.
      v.value = q(reader.running ? read->value : read->raw);
      // State 0 is not read yet, 1 accepted and 2 not accepted.
      v.state = read->readAt > 0 ? (read->accepted ? 1 : 2) : 0;
      // Cut lines are fractions of the region's width, with the margin on both sides of the
      // segment picture taken off. With W = 220 and a margin of 10, a glyph at x = 60 and 40 wide
      // gives 50/200 = 0.25 and 90/200 = 0.45. The test on W keeps the divisor above zero.
      const int W = read->segmentPicture.width(), pad = read->margin;
      if (region.kind == "Digits" && W > 2 * pad)
        for (const SegGlyph& g : read->cells) {
          v.cuts.push_back(double(g.x - pad) / (W - 2 * pad));
          v.cuts.push_back(double(g.x + g.w - pad) / (W - 2 * pad));
        }
      setCell(i, 2, q(read->value), false, false);
      QString text = read->blank ? QStringLiteral("(blank)") : q(read->raw);
      if (!read->error.empty()) text += "  \u26A0 " + q(read->error);
      // The Read column is the one whose colour is managed here: red for a read that was not
      // accepted, the default otherwise.
      setCell(i, 3, text, !read->accepted, true);
      setCell(i, 4, confidenceText(read->confidence), false, false);
    } else {
      setCell(i, 2, QString(), false, false);
      setCell(i, 3, QString(), false, true);
      setCell(i, 4, QString(), false, false);
    }
    shown.push_back(std::move(v));
  }
  // During a drag the view keeps its own rectangles; replacing them now would throw the dragged
  // region back to its stored place at each tick.
  if (view_->dragMode() == PictureView::None) {
    view_->regions = std::move(shown);
    view_->update();
  }

  // The status line.
  QString status;
  // A status reported by the reader outranks the running text, and that outranks the stopped text.
  const bool problem = l && !l->status.isEmpty();
  if (problem) {
    status = l->status;
  } else if (reader.running) {
    status = QString("Reading \u00B7 %1 reads/s \u00B7 %2 ms per read")
                 .arg(l ? l->readsPerSecond : 0.0, 0, 'f', 1)
                 .arg(l ? l->lastMs : 0.0, 0, 'f', 0);
    // Digits regions are left out of the count shown, as the message concerns regions that are
    // skipped when unchanged. With 5 regions, 2 of them Digits, and 3 recognised, it is 3 - (5 -
    // 3) = 1 of 3. The counts belong to the last read and the region list is current, so after an
    // edit the difference could fall below 0 and is clamped.
    int considered = 0;
    for (const OcrRegion& r : reader.regions) considered += r.kind != "Digits";
    if (l && considered > 1)
      status += QString(" (%1 of %2 regions recognised again: the others did not change)")
                    .arg(std::max(0, l->lastRecognised - (l->lastRegionCount - considered)))
                    .arg(considered);
    if (l && !l->boardShown)
      status = QString("Board not on screen: the board check region %1 does not read, nothing is "
                       "published \u00B7 ")
                   .arg(q(l->hiddenBy)) +
               status;
  } else {
    status =
        "Stopped: nothing is published, the Data Source and the Scoreboard keep their values. Press "
        "Start to send the values. (While this window is open the picture is read twice a second "
        "for the Read column only.)";
  }
  if (frozen(reader.id)) status = "FROZEN picture \u00B7 " + status;
  status += "  \u00B7  Data Source: " + q(reader.name);
  statusLabel_->setText(status);
  // Amber means that nothing is being published although no problem is reported: the reader is
  // stopped or the board check fails.
  const bool amber = !problem && (!reader.running || (l && !l->boardShown));
  const QString sheet = amber ? "color:#FFB300;font-weight:600;" : "color:#AEB4BA;";
  // Setting a style sheet makes Qt restyle the label even if the text is equal, which would be
  // wasted work at each tick.
  if (statusLabel_->styleSheet() != sheet) statusLabel_->setStyleSheet(sheet);

  updateRegionDetails(reader, l, picture);
}

// Creates the cell's item on first use, since a new table row has none. Equal text is not set
// again, which saves repaints. With colour false the foreground stays as it is, and red has no
// effect.
void OcrWindow::setCell(int row, int column, const QString& text, bool red, bool colour) {
  QTableWidgetItem* item = regionTable_->item(row, column);
  if (!item) {
    item = new QTableWidgetItem;
    regionTable_->setItem(row, column, item);
  }
  if (item->text() != text) item->setText(text);
  if (colour) item->setForeground(red ? QBrush(QColor("#E0362C")) : QBrush());
}

// Fills the name and kind columns, which come from the settings; updateLive fills the other three.
// Both set the row count, as either may be the first to see a changed region list.
void OcrWindow::writeRegionRows(const OcrReader& reader) {
  if (regionTable_->rowCount() != static_cast<int>(reader.regions.size()))
    regionTable_->setRowCount(static_cast<int>(reader.regions.size()));
  for (int i = 0; i < static_cast<int>(reader.regions.size()); ++i) {
    const OcrRegion& r = reader.regions[i];
    QString name = q(r.name);
    if (r.gate) name += "  (board check)";
    // The field is added when it tells more than the name does: a region "Heading" that drives
    // Title shows an arrow and "Scoreboard Title", while a region named exactly like its field
    // shows its name alone.
    const bool suffix = r.field != "None" && r.field != r.name;
    if (suffix) name += "  \u2192 " + fieldLabel(r.field) + (scoreboardAvailable_ ? "" : " \u26A0");
    setCell(i, 0, name, false, false);
    // The item exists by now, because setCell has just made it where it was lacking.
    regionTable_->item(i, 0)->setToolTip(
        suffix && !scoreboardAvailable_
            ? QString("No Scoreboard input: the Scoreboard field %1 does nothing. Title inputs take "
                      "the values from the reader's Data Source (Data Sources \u25B8 Bindings)")
                  .arg(fieldLabel(r.field))
            : QString());
    setCell(i, 1, r.kind == "Digits" ? "Digits" : r.kind == "Number" ? "Number" : "Text", false, false);
  }
}

// Fills the two small pictures and the result text for the chosen region. The region and read
// pointers reach into the caller's reader and live data and are used within this call alone.
void OcrWindow::updateRegionDetails(const OcrReader& reader, const ReaderLive* l, const QImage& picture) {
  const OcrRegion* region = nullptr;
  for (const OcrRegion& r : reader.regions)
    if (r.id == regionId_) region = &r;
  if (!region) return;
  const RegionReading* read = nullptr;
  if (l)
    if (const auto it = l->readings.find(region->id); it != l->readings.end()) read = &it->second;
  // The shown stamps are left alone here, so the first reading to arrive does not match them and
  // is drawn.
  if (!read) {
    resultLabel_->setText("Not read yet.");
    return;
  }
  // Scaling and drawing are costly for a 150 ms tick, so they run for a new reading, another
  // region or another picture.
  if (read->readAt == shownStamp_ && region->id == shownRegionId_ && picture.cacheKey() == shownPictureKey_)
    return;
  shownStamp_ = read->readAt;
  shownRegionId_ = region->id;
  shownPictureKey_ = picture.cacheKey();

  const QSize box = regionPicture_->size();
  if (picture.isNull()) {
    regionPicture_->clear();
  } else {
    const int PW = picture.width(), PH = picture.height();
    // Region positions are fractions of the picture: x = 0.25 in a picture 1920 wide starts at
    // column 480. The clamp keeps the corner inside the picture, and the cap of 2.0 on the size
    // bounds the cut-out however large the stored value is; width and height are at least one
    // pixel.
    const int x = std::clamp(static_cast<int>(PW * region->x), 0, PW - 1);
    const int y = std::clamp(static_cast<int>(PH * region->y), 0, PH - 1);
    const int w = std::max(1, static_cast<int>(PW * std::min(region->w, 2.0)));
    const int h = std::max(1, static_cast<int>(PH * std::min(region->h, 2.0)));
    regionPicture_->setPixmap(QPixmap::fromImage(picture.copy(x, y, w, h).scaled(
        box.width() - 4, box.height() - 4, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
  }

  // Drawn at the label's full size, so the dark ground also fills the bars beside a picture of
  // another shape.
  QPixmap pixmap(readPicture_->size());
  pixmap.fill(QColor("#141618"));
  {
    // The painter lives in its own block, because it must have finished before the pixmap is given
    // to the label.
    QPainter p(&pixmap);
    const int LW = pixmap.width(), LH = pixmap.height();
    if (region->kind == "Digits" && !read->segmentPicture.isNull()) {
      const QImage mask = read->segmentPicture.convertToFormat(QImage::Format_RGB32);
      // Fast scaling keeps the mask's hard pixel edges. 22 rows are held back for the recognised
      // characters below the mask.
      const QImage scaled = mask.scaled(LW - 4, LH - 22, Qt::KeepAspectRatio, Qt::FastTransformation);
      // One factor serves both axes, since the aspect ratio is kept. A 300 x 60 mask in a 220 x
      // 110 label becomes 216 x 43, so k is 0.72 and left is 2; a glyph at x = 100 is framed from
      // 74.
      const double k = double(scaled.width()) / mask.width();
      const int left = (LW - scaled.width()) / 2;
      p.drawImage(left, 2, scaled);
      QFont font = p.font();
      font.setPixelSize(12);
      font.setWeight(QFont::Bold);
      p.setFont(font);
      for (const SegGlyph& g : read->cells) {
        // Green when the glyph reaches the region's minimum confidence, red below it, so the cell
        // that spoils a read stands out.
        const QColor colour(g.confidence >= region->minConfidence ? "#2ECC71" : "#FF5A4E");
        p.setPen(QPen(colour, 1));
        p.setBrush(Qt::NoBrush);
        // bandBottom is the last row of the band, hence the + 1 in the height.
        p.drawRect(QRectF(left + g.x * k, 2 + read->bandTop * k, g.w * k,
                          (read->bandBottom + 1 - read->bandTop) * k));
        // The text box is at least 14 pixels wide, so the character under a narrow cell such as a
        // "1" is not cut off.
        p.drawText(QRectF(left + g.x * k, 2 + scaled.height() + 2, std::max(g.w * k, 14.0), 16),
                   Qt::AlignHCenter | Qt::AlignTop, QString(QChar(g.ch)));
      }
    } else if (!read->picture.isNull()) {
      const QImage scaled =
          read->picture.scaled(LW - 4, LH - 4, Qt::KeepAspectRatio, Qt::SmoothTransformation);
      p.drawImage((LW - scaled.width()) / 2, (LH - scaled.height()) / 2, scaled);
    } else {
      p.setPen(QColor("#AEB4BA"));
      p.drawText(pixmap.rect(), Qt::AlignCenter, "Not read yet: Test");
    }
  }
  readPicture_->setPixmap(pixmap);

  // The label shows rich text, so recognised text is escaped; a "<" in it would otherwise be taken
  // as markup. Both values go into one arg call, which replaces in a single pass, so a "%2" in the
  // read text is not filled in by mistake.
  QString text = QString("Read: <b>%1</b> \u00B7 confidence %2")
                     .arg(read->blank       ? QStringLiteral("(blank: no characters, published as empty)")
                          : read->raw.empty() ? QStringLiteral("(nothing)")
                                              : q(read->raw).toHtmlEscaped(),
                          confidenceText(read->confidence));
  if (region->kind == "Digits")
    text += QString(" \u00B7 threshold %1").arg(read->threshold);
  else if (region->polarity == "Auto" && !read->blank)
    text += read->light ? " \u00B7 light characters" : " \u00B7 dark characters";
  text += read->accepted ? " \u00B7 <span style='color:#2ECC71'>accepted</span>"
                         : " \u00B7 <span style='color:#FF5A4E'>not accepted</span>";
  if (!read->error.empty())
    text += "<br><span style='color:#FF5A4E'>" + q(read->error).toHtmlEscaped() + "</span>";
  // The published value is shown while running; a stopped reader publishes nothing, and the line
  // would mislead.
  if (reader.running) text += "<br>Published: <b>" + q(read->value).toHtmlEscaped() + "</b>";
  resultLabel_->setText(text);
}


// Builds the region table, the settings grid and the two pictures, then connects them and the
// picture view. view_ must exist already, since its callbacks are set here; the constructor
// creates it just before this call.
void OcrWindow::buildRegionPanel(QWidget* panel) {
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  // The column order is fixed by the column numbers used in writeRegionRows (0 and 1) and
  // updateLive (2 to 4); change them together.
  regionTable_ = new QTableWidget(0, 5);
  regionTable_->setHorizontalHeaderLabels({"Region", "Kind", "Published", "Read", "Conf."});
  regionTable_->setSelectionBehavior(QAbstractItemView::SelectRows);
  regionTable_->setSelectionMode(QAbstractItemView::SingleSelection);
  regionTable_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  regionTable_->verticalHeader()->setVisible(false);
  regionTable_->verticalHeader()->setDefaultSectionSize(20);
  regionTable_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  regionTable_->setMinimumHeight(150);
  layout->addWidget(regionTable_, 1);

  regionGroup_ = new QGroupBox("Region");
  auto* grid = new QGridLayout(regionGroup_);
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(5);
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(3, 1);
  regionNameEdit_ = new QLineEdit;
  kindBox_ = new QComboBox;
  // Items carry the stored value as data beside the shown label, so labels can be reworded without
  // touching saved regions. The other boxes of this grid work the same way.
  for (const std::string& k : REGION_KINDS) kindBox_->addItem(kindLabel(k), q(k));
  channelBox_ = new QComboBox;
  for (const std::string& c : REGION_CHANNELS)
    channelBox_->addItem(c == "Brightest" ? QStringLiteral("Brightest (red / amber LEDs)") : q(c), q(c));
  polarityBox_ = new QComboBox;
  polarityBox_->addItem("Auto (found in the picture)", "Auto");
  polarityBox_->addItem("Light on a dark face", "Light");
  polarityBox_->addItem("Dark on a light face", "Dark");
  polarityBox_->setToolTip(
      "The characters: light (an LED board, white names on a bar) or dark (black figures in a white "
      "box). Auto finds it in every read");
  autoThresholdCheck_ = new QCheckBox("Auto");
  thresholdSpin_ = new QSpinBox;
  // 0 is not offered, as a stored threshold of 0 means automatic and is set through the check box.
  thresholdSpin_->setRange(1, 254);
  digitsLabel_ = new QLabel("Digits");
  digitsSpin_ = new QSpinBox;
  // Qt shows the special text at the minimum of a spin box, so 0 reads "Any" here, and -1 reads
  // "Auto" for the gaps below.
  digitsSpin_->setRange(0, 9);
  digitsSpin_->setSpecialValueText("Any");
  digitsSpin_->setToolTip("Digits read (the rightmost ones); Any = all");
  slantLabel_ = new QLabel("Slant");
  skewSpin_ = new QDoubleSpinBox;
  skewSpin_->setRange(-25.0, 25.0);
  skewSpin_->setDecimals(1);
  skewSpin_->setSuffix("\u00B0");
  skewSpin_->setToolTip("Slant of the digits: + = their tops lean right");
  auto* detect = new QPushButton("Detect");
  detect->setToolTip("Find the slant of the digits in the picture");
  joinGapsLabel_ = new QLabel("Join gaps");
  joinGapsSpin_ = new QSpinBox;
  joinGapsSpin_->setRange(-1, 12);
  joinGapsSpin_->setSpecialValueText("Auto");
  joinGapsSpin_->setToolTip("Joins LED dots and segment gaps (larger for coarse LED boards)");
  languageLabel_ = new QLabel("Language");
  languageBox_ = new QComboBox;
  languageBox_->addItem("Auto (Russian + English)", "Auto");
  languageBox_->addItem("Russian", "Russian");
  languageBox_->addItem("English", "English");
  fieldBox_ = new QComboBox;
  for (const std::string& f : SCORE_FIELDS)
    fieldBox_->addItem(f == "None" ? QStringLiteral("None (Data Source only)") : fieldLabel(f), q(f));
  fieldBox_->setToolTip(
      "A field of the Scoreboard input this region also drives. Title inputs take the values from "
      "the reader's Data Source (Data Sources \u25B8 Bindings), whatever this is set to");
  minConfidenceSpin_ = new QSpinBox;
  minConfidenceSpin_->setRange(0, 100);
  minConfidenceSpin_->setSuffix(" %");
  minConfidenceSpin_->setToolTip("Reads less sure than this are not published");
  boardCheckBox_ = new QCheckBox("Board check");
  boardCheckBox_->setToolTip(
      "Publish the reader's values only while this region reads: draw it on a heading of the board "
      "(\"\u0412\u0420\u0415\u041C\u042F \u0417\u0410\u041F\u041B\u042B\u0412\u0410\"). While the "
      "picture shows something else (the pool between heats) nothing is published, so no \"SEIKO\" "
      "read off a starting block gets into the titles. Text that is not on the board, such as a "
      "timer over the pictures of the pool, goes in a reader of its own");
  auto* test = new QPushButton("Test");
  auto* remove = new QPushButton("Remove");

  grid->addWidget(new QLabel("Name"), 0, 0);
  grid->addWidget(regionNameEdit_, 0, 1);
  grid->addWidget(new QLabel("Kind"), 0, 2);
  grid->addWidget(kindBox_, 0, 3);
  grid->addWidget(new QLabel("Colour"), 1, 0);
  grid->addWidget(channelBox_, 1, 1);
  grid->addWidget(new QLabel("Characters"), 1, 2);
  grid->addWidget(polarityBox_, 1, 3);
  auto* thresholdRow = new QHBoxLayout;
  thresholdRow->setSpacing(4);
  thresholdRow->addWidget(autoThresholdCheck_);
  thresholdRow->addWidget(thresholdSpin_, 1);
  grid->addWidget(new QLabel("Threshold"), 2, 0);
  grid->addLayout(thresholdRow, 2, 1);
  grid->addWidget(digitsLabel_, 2, 2);
  grid->addWidget(digitsSpin_, 2, 3);
  auto* slantRow = new QHBoxLayout;
  slantRow->setSpacing(4);
  slantRow->addWidget(skewSpin_, 1);
  slantRow->addWidget(detect);
  grid->addWidget(slantLabel_, 3, 0);
  grid->addLayout(slantRow, 3, 1);
  grid->addWidget(joinGapsLabel_, 3, 2);
  grid->addWidget(joinGapsSpin_, 3, 3);
  grid->addWidget(languageLabel_, 4, 0);
  grid->addWidget(languageBox_, 4, 1, 1, 3);
  grid->addWidget(new QLabel("Scoreboard field"), 5, 0);
  grid->addWidget(fieldBox_, 5, 1);
  grid->addWidget(new QLabel("Min. confidence"), 5, 2);
  grid->addWidget(minConfidenceSpin_, 5, 3);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(test);
  buttons->addWidget(remove);
  buttons->addSpacing(12);
  buttons->addWidget(boardCheckBox_);
  buttons->addStretch();
  grid->addLayout(buttons, 6, 0, 1, 4);
  layout->addWidget(regionGroup_);

  auto* pictures = new QHBoxLayout;
  pictures->setSpacing(6);
  regionPicture_ = new QLabel;
  regionPicture_->setFixedSize(220, 110);
  regionPicture_->setAlignment(Qt::AlignCenter);
  regionPicture_->setStyleSheet("background:#141618;");
  regionPicture_->setToolTip("The region in the picture");
  readPicture_ = new QLabel;
  readPicture_->setFixedSize(220, 110);
  readPicture_->setAlignment(Qt::AlignCenter);
  readPicture_->setToolTip("The region as it was read");
  pictures->addWidget(regionPicture_);
  pictures->addWidget(readPicture_);
  pictures->addStretch();
  layout->addLayout(pictures);
  resultLabel_ = new QLabel;
  resultLabel_->setWordWrap(true);
  resultLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  resultLabel_->setTextFormat(Qt::RichText);
  layout->addWidget(resultLabel_);

  // The guard ignores selections made by selectRegionRow. The row is checked against a fresh
  // reader, because the table can lag behind a region list changed elsewhere.
  connect(regionTable_, &QTableWidget::itemSelectionChanged, this, [this] {
    if (updating_) return;
    OcrReader reader;
    const int row = regionTable_->currentRow();
    if (!currentReader(reader) || row < 0 || row >= static_cast<int>(reader.regions.size())) return;
    regionId_ = reader.regions[row].id;
    view_->selected = regionId_;
    view_->update();
    loadRegion();
  });
  // The id is set first, since both calls work from it. Selecting the row does not come back here
  // as a new choice, because selectRegionRow raises updating_.
  view_->onSelect = [this](const std::string& id) {
    regionId_ = id;
    loadRegion();
    selectRegionRow();
  };
  // The new region is modelled on the chosen one, or on the last one when none is chosen, and then
  // takes the drawn rectangle. like points into the local reader copy and stays valid through
  // newRegion.
  view_->onCreate = [this](const QRectF& rect) {
    OcrReader reader;
    if (!currentReader(reader)) return;
    const OcrRegion* like = nullptr;
    for (const OcrRegion& r : reader.regions)
      if (r.id == regionId_) like = &r;
    if (!like && !reader.regions.empty()) like = &reader.regions.back();
    OcrRegion region = newRegion(reader, like);
    region.x = rect.x();
    region.y = rect.y();
    region.w = rect.width();
    region.h = rect.height();
    editReaderNow([&](OcrReader& r) { r.regions.push_back(region); });
    // The new id is set before the refresh, which would otherwise keep the earlier region or fall
    // back to the first.
    regionId_ = region.id;
    view_->selected = region.id;
    refresh(true);
    readAgain(region.id);
  };
  // Works by the id given and not by regionId_, so the region that was moved is the one changed
  // and read again.
  view_->onChange = [this](const std::string& id, const QRectF& rect) {
    editRegion(id, [&](OcrRegion& r) {
      r.x = rect.x();
      r.y = rect.y();
      r.w = rect.width();
      r.h = rect.height();
    });
    readAgain(id);
  };
  // Serves the Delete key in the view and the Remove button alike. With the ids cleared, the
  // refresh moves on to the reader's first region.
  view_->onDelete = [this](const std::string& id) {
    editReaderNow([&](OcrReader& r) {
      r.regions.erase(std::remove_if(r.regions.begin(), r.regions.end(),
                                     [&](const OcrRegion& x) { return x.id == id; }),
                      r.regions.end());
    });
    regionId_.clear();
    view_->selected.clear();
    refresh(true);
  };
  connect(remove, &QPushButton::clicked, this, [this] {
    if (!regionId_.empty()) view_->onDelete(regionId_);
  });
  // The clash test ignores letter case and skips the region itself. It is a notice and no refusal:
  // the name is stored all the same. Leaving the box with the name unchanged does not repeat the
  // notice.
  connect(regionNameEdit_, &QLineEdit::editingFinished, this, [this] {
    const QString text = regionNameEdit_->text().trimmed();
    OcrReader reader;
    if (text.isEmpty() || updating_ || regionId_.empty() || !currentReader(reader)) return;
    const std::string name = text.toStdString();
    std::string present;
    bool clash = false;
    for (const OcrRegion& r : reader.regions) {
      if (r.id == regionId_)
        present = r.name;
      else if (lowerAscii(r.name) == lowerAscii(name))
        clash = true;
    }
    if (clash && name != present)
      showToast(QString("Another region is already named %1: the Data Source gets a column %1_ for "
                        "one of them")
                    .arg(text),
                5000);
    editRegion(regionId_, [&](OcrRegion& r) { r.name = name; });
  });
  const auto data = [](QComboBox* box, int i) { return box->itemData(i).toString().toStdString(); };
  // The kind decides which controls apply, so the panel is reloaded after the edit to enable and
  // disable them.
  connect(kindBox_, &QComboBox::activated, this, [this, data](int i) {
    const std::string v = data(kindBox_, i);
    edit([&](OcrRegion& r) { r.kind = v; }, true);
    loadRegion();
  });
  connect(channelBox_, &QComboBox::activated, this, [this, data](int i) {
    const std::string v = data(channelBox_, i);
    edit([&](OcrRegion& r) { r.channel = v; }, true);
  });
  connect(polarityBox_, &QComboBox::activated, this, [this, data](int i) {
    const std::string v = data(polarityBox_, i);
    // polarity and invert are written together so that they agree: "Dark" sets invert, "Light" and
    // "Auto" clear it.
    edit([&](OcrRegion& r) {
      r.polarity = v;
      r.invert = v == "Dark";
    }, true);
  });
  // Checking the box stores 0, the automatic threshold; clearing it stores the value in the spin
  // box, so the region goes on from the number shown there.
  connect(autoThresholdCheck_, &QCheckBox::toggled, this, [this](bool on) {
    thresholdSpin_->setEnabled(!on);
    const int value = on ? 0 : thresholdSpin_->value();
    edit([&](OcrRegion& r) { r.threshold = value; }, true);
  });
  connect(thresholdSpin_, &QSpinBox::valueChanged, this, [this](int v) {
    // With Auto on, a change of the number must not be stored, as any positive value would turn
    // automatic off.
    if (!autoThresholdCheck_->isChecked()) edit([&](OcrRegion& r) { r.threshold = v; }, true);
  });
  connect(digitsSpin_, &QSpinBox::valueChanged, this,
          [this](int v) { edit([&](OcrRegion& r) { r.digits = v; }, true); });
  connect(skewSpin_, &QDoubleSpinBox::valueChanged, this,
          [this](double v) { edit([&](OcrRegion& r) { r.skew = v; }, true); });
  connect(joinGapsSpin_, &QSpinBox::valueChanged, this,
          [this](int v) { edit([&](OcrRegion& r) { r.joinGaps = v; }, true); });
  connect(languageBox_, &QComboBox::activated, this, [this, data](int i) {
    const std::string v = data(languageBox_, i);
    edit([&](OcrRegion& r) { r.language = v; }, true);
  });
  connect(fieldBox_, &QComboBox::activated, this, [this, data](int i) {
    const std::string v = data(fieldBox_, i);
    edit([&](OcrRegion& r) { r.field = v; }, false);
  });
  connect(boardCheckBox_, &QCheckBox::toggled, this,
          [this](bool on) { edit([&](OcrRegion& r) { r.gate = on; }, false); });
  // The box works in percent and the region in fractions: 65 is stored as 0.65.
  connect(minConfidenceSpin_, &QSpinBox::valueChanged, this,
          [this](int v) { edit([&](OcrRegion& r) { r.minConfidence = v / 100.0; }, false); });
  connect(detect, &QPushButton::clicked, this, [this] {
    // The detected slant goes through the spin box, whose valueChanged stores it and reads again.
    // A slant equal to the one shown changes nothing and starts no read.
    if (!regionId_.empty()) skewSpin_->setValue(detectRegionSkew(readerId_, regionId_));
  });
  connect(test, &QPushButton::clicked, this, [this] {
    if (!regionId_.empty()) readAgain(regionId_);
  });
}

// Fills the region controls from the stored region. Without a valid region the group is disabled
// and the details are emptied, so that nothing from the previous one stays on view.
void OcrWindow::loadRegion() {
  OcrReader reader;
  const OcrRegion* region = nullptr;
  if (currentReader(reader))
    for (const OcrRegion& r : reader.regions)
      if (r.id == regionId_) region = &r;
  regionGroup_->setEnabled(region != nullptr);
  if (!region) {
    resultLabel_->clear();
    regionPicture_->clear();
    readPicture_->clear();
    return;
  }
  // Raised because the setters below fire the same signals as a user's change, and each would be
  // stored and start a new read.
  updating_ = true;
  regionNameEdit_->setText(q(region->name));
  selectStoredValue(kindBox_, q(region->kind));
  selectStoredValue(channelBox_, q(region->channel));
  selectStoredValue(polarityBox_, q(region->polarity));
  selectStoredValue(languageBox_, q(region->language));
  selectStoredValue(fieldBox_, q(region->field));
  autoThresholdCheck_->setChecked(region->threshold <= 0);
  thresholdSpin_->setEnabled(region->threshold > 0);
  // With an automatic threshold the box rests at 128, which becomes the stored value if Auto is
  // cleared without touching the number.
  thresholdSpin_->setValue(region->threshold > 0 ? region->threshold : 128);
  digitsSpin_->setValue(region->digits);
  skewSpin_->setValue(region->skew);
  joinGapsSpin_->setValue(region->joinGaps);
  // Rounded and not cut off: 0.29 * 100 is slightly below 29 in floating point, and a plain cast
  // would show 28.
  minConfidenceSpin_->setValue(static_cast<int>(std::lround(region->minConfidence * 100)));
  boardCheckBox_->setChecked(region->gate);
  // Digit count, slant and gap joining apply to Digits regions; the language applies to the other
  // kinds.
  const bool digits = region->kind == "Digits";
  for (QWidget* w : std::initializer_list<QWidget*>{digitsLabel_, digitsSpin_, slantLabel_, skewSpin_,
                                                    joinGapsLabel_, joinGapsSpin_})
    w->setEnabled(digits);
  languageLabel_->setEnabled(!digits);
  languageBox_->setEnabled(!digits);
  updating_ = false;
  // Forces the detail pictures to be drawn again, even if region and reading are the ones shown
  // before.
  shownStamp_ = -1.0;
  updateLive();
}

// Marks the row of the chosen region in the table without triggering the table's own selection
// handler.
void OcrWindow::selectRegionRow() {
  OcrReader reader;
  if (!currentReader(reader)) return;
  // The earlier value is restored, not simply cleared: refresh calls this with the flag raised and
  // still relies on it afterwards.
  const bool was = updating_;
  updating_ = true;
  if (regionId_.empty()) {
    regionTable_->clearSelection();
  } else {
    for (int i = 0; i < static_cast<int>(reader.regions.size()); ++i)
      if (reader.regions[i].id == regionId_ && regionTable_->currentRow() != i) regionTable_->selectRow(i);
  }
  updating_ = was;
}

}  // namespace

// Brings the open window forward, or makes one. An empty id leaves an open window on its present
// reader, and lets a new window start with the first one.
void openOcrWindow(const std::string& readerId) {
  QPointer<OcrWindow>& window = openWindow();
  if (window) {
    if (!readerId.empty()) window->selectReader(readerId);
  } else {
    // No delete is needed elsewhere: the window frees itself on closing.
    window = new OcrWindow(readerId);
  }
  window->show();
  window->raise();
  window->activateWindow();
}

// Null while no window is open.
QWidget* ocrWindow() { return openWindow().data(); }

}  // namespace brv::ocr
