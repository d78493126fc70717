// The Rundown window's frame: layout, the refresh cycle and the live
// refresh of the table and the transport bar.
#include "show/rundown/ui/rundown_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "app/module_ext.h"
#include "app/store.h"
#include "show/rundown/rundown.h"
#include "show/rundown/rundown_texts.h"
#include "show/rundown/ui/live_display.h"
#include "show/rundown/ui/show_widgets.h"
#include "ui/kit/button.h"
#include "ui/kit/header_texts.h"
#include "ui/kit/icons.h"
#include "ui/kit/window_registry.h"
#include "ui/main_window.h"

namespace brv::show {

namespace {

// Returned by reference so openRundown() can store the new window in it. The QPointer turns null
// by itself when the window is destroyed, so nothing has to reset it.
QPointer<RundownWindow>& openWindow() {
  static QPointer<RundownWindow> window;
  return window;
}

// The button has no parent here; it gets one when its layout is added to the window. The width is
// only a minimum, so a longer label set later can still widen the button.
Btn* transportButton(const QString& text, const QString& tip, int minWidth = 78) {
  auto* b = new Btn(text, tip);
  b->setMinimumHeight(30);
  b->setMinimumWidth(minWidth);
  return b;
}

// The Segment column takes what the other columns leave of the table's
// width, but never less than its own usual width: where the window is too
// narrow for all of them the table scrolls sideways, and the segments'
// names stay readable instead of shrinking to "…".
class SegmentColumnFit : public QObject {
 public:
  // Parented to the table, so it goes when the table does and needs no owner of its own. Two
  // things change the room left for the column: the viewport's size, caught by the event filter,
  // and another column's width, caught by sectionResized.
  SegmentColumnFit(QTableWidget* table, int column, int least)
      : QObject(table),
        table_(table),
        viewport_(table->viewport()),
        column_(column),
        least_(least) {
    viewport_->installEventFilter(this);
    connect(table->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int section, int, int) {
              // The column's own resize is left out, or the resizeSection() in fit() would call
              // fit() again. It also lets a width the operator drags for this column stand until
              // the viewport or another column changes.
              if (section != column_) fit();
            });
  }

  // With a least width of 150 and a viewport of 830, other columns adding up to 600 give this one
  // 230. At 700 only 130 would be left, so it stays at 150 and the table scrolls by the missing
  // 20.
  void fit() {
    QHeaderView* header = table_->horizontalHeader();
    int others = 0;
    for (int c = 0; c < header->count(); ++c)
      if (c != column_ && !header->isSectionHidden(c)) others += header->sectionSize(c);
    const int wanted = std::max(least_, table_->viewport()->width() - others);
    if (header->sectionSize(column_) != wanted) header->resizeSection(column_, wanted);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The viewport kept from the start: the table is not asked for it, since
    // its children's last events come while it is taken down, no longer a
    // scroll area.
    if (watched == viewport_ && event->type() == QEvent::Resize) fit();
    // The filter only watches: the viewport still handles its own resize.
    return false;
  }

 private:
  QTableWidget* const table_;
  QWidget* const viewport_;
  const int column_;
  const int least_;
};

}  // namespace

// Null while no Rundown window exists, so callers have to check.
RundownWindow* rundownWindow() { return openWindow().data(); }

// At most one window is kept: an existing one is brought to the front, and a new one is built only
// when the pointer is null.
void openRundown() {
  if (RundownWindow* w = openWindow()) {
    w->raise();
    w->activateWindow();
    return;
  }
  auto* w = new RundownWindow();
  // Set only after the constructor has returned, so rundownWindow() still gives null to whatever
  // runs while the window is being built.
  openWindow() = w;
  w->show();
}

// The order matters: the widgets are built first, then the signals are connected, then a segment
// is chosen, and only then do the refreshes run. refreshTable() ends in refreshLive(), which
// touches the table, the transport and toolbar buttons and the display, so all of them must exist
// by then.
RundownWindow::RundownWindow()
    : Window(QStringLiteral("Rundown"), 1200, 760, MainWindow::instance(), true) {
  // Closing destroys the window, which is what empties the pointer in openWindow(); the next
  // openRundown() then starts from a fresh window.
  setAttribute(Qt::WA_DeleteOnClose);
  setSizeGripEnabled(true);
  setMinimumSize(900, 560);
  bodyLayout->setContentsMargins(10, 10, 10, 8);
  bodyLayout->setSpacing(8);

  display = new LiveDisplay(this);
  display->setMinimumHeight(122);
  display->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  bodyLayout->addWidget(display);
  // The transport and toolbar builders append their own row to bodyLayout, so the order of the
  // calls is the order on screen. buildTable() adds nothing there; its table goes into the
  // splitter below.
  buildTransport();
  buildToolbar();
  buildTable();

  auto* splitter = new QSplitter(Qt::Horizontal);
  splitter->setChildrenCollapsible(false);
  splitter->setHandleWidth(6);
  splitter->addWidget(table);
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setMinimumWidth(340);
  scroll->setStyleSheet("QScrollArea{background:#1E2328;border:1px solid #3E4854;}");
  scroll->setWidget(buildEditor());
  splitter->addWidget(scroll);
  // Extra width goes to the table, while the editor pane keeps its size. The starting sizes of 830
  // and 350 add up to 1180, the window's 1200 less the margin of 10 on either side.
  splitter->setStretchFactor(0, 1);
  splitter->setStretchFactor(1, 0);
  splitter->setSizes({830, 350});
  bodyLayout->addWidget(splitter, 1);

  auto* hint = new QLabel(QStringLiteral(
      "Double-click a row to put it on air \u00B7 type or Enter to edit a cell"));
  hint->setStyleSheet("color:#7F8890;");
  bodyLayout->addWidget(hint);

  Btn* clock = addFooterButton(QStringLiteral("Studio Clock"), false, true);
  Btn* presenter = addFooterButton(QStringLiteral("Presenter View (Browser)"), false, true);
  Btn* close = addFooterButton(QStringLiteral("Close"), true);
  connect(clock, &QPushButton::clicked, this, [] { openDialogByName("studioClock"); });
  connect(presenter, &QPushButton::clicked, this, [this] { openPresenterView(); });
  connect(close, &QPushButton::clicked, this, &QWidget::close);

  // Fires once, 350 ms after its last start. Code that changes the selection or closes the window
  // calls flushNotes() itself instead of waiting for it.
  notesTimer.setSingleShot(true);
  notesTimer.setInterval(350);
  connect(&notesTimer, &QTimer::timeout, this, [this] { flushNotes(); });

  Rundown& rd = Rundown::get();
  // A change to the data rebuilds the rows and the editor; a live change or a tick takes the
  // lighter path through refreshLive(). With this window as the receiver, the connections end when
  // it is destroyed.
  connect(&rd, &Rundown::dataChanged, this, &RundownWindow::onDataChanged);
  connect(&rd, &Rundown::liveChanged, this, &RundownWindow::refreshLive);
  connect(&rd, &Rundown::ticked, this, &RundownWindow::refreshLive);
  // Changes that concern the run time only are dropped here, before the inputs' signature is even
  // computed.
  connect(&Store::get(), &Store::changed, this, [this](const StoreChange& change) {
    if (!change.runTimeOnly()) onStoreChanged();
  });
  connectEditor();

  // The segment on air is chosen if its id is still in the list, otherwise the first one; an empty
  // rundown leaves nothing chosen. This has to precede refreshTable(), which selects the row from
  // selectedId.
  if (!rd.data.segments.empty())
    selectedId = rd.indexOf(rd.currentId) >= 0 ? rd.currentId : rd.data.segments.front().id;
  // Taken along with the first fill, so that onStoreChanged() compares later changes with the
  // inputs the table was drawn from.
  inputsSig = inputsSignature();
  refreshTable();
  refreshEditor();
}

// Apart from Reset and the checkbox, the controls run a named function through runFunction(),
// which shows a failure as a toast. Nothing here sets which buttons are enabled: refreshLive()
// does that from the state of the show.
void RundownWindow::buildTransport() {
  auto* bar = new QHBoxLayout;
  bar->setSpacing(6);
  bar->setContentsMargins(0, 0, 0, 0);
  startBtn = transportButton("Start Show", "Start the show (or resume after Stop)");
  stopBtn = transportButton("Stop", "Stop the show clocks (hold); Start resumes");
  resetBtn = transportButton("Reset", "Reset the show: clears the on-air state and the actual times");
  prevBtn = transportButton(QStringLiteral("\u25C0  Previous"), "Go back to the previous segment");
  goBtn = transportButton(QStringLiteral("GO  /  NEXT  \u25B6"),
                          "Put the next segment on air and run its actions", 190);
  QFont goFont = goBtn->font();
  goFont.setWeight(QFont::Bold);
  goFont.setPixelSize(13);
  goBtn->setFont(goFont);
  goBtn->setStyleSheet(
      "QPushButton{background:#006400;border:1px solid #189618;color:#fff;} "
      "QPushButton:hover{background:#0A7A0A;} QPushButton:pressed{background:#004D00;} "
      "QPushButton:disabled{background:#293038;border-color:#3E4854;color:#5C6670;}");
  minusBtn = transportButton(QStringLiteral("\u221230 s"), "Take 30 seconds from the segment on air");
  plusBtn = transportButton("+30 s", "Give the segment on air 30 more seconds");
  overlayCheck = new QCheckBox("Countdown on Output monitor");
  overlayCheck->setToolTip(
      "Show the segment countdown in the corner of the Output monitor while the show runs");
  const nlohmann::json blob = settingsExt("rundown");
  // The countdown is on unless a stored false says otherwise: a missing setting or one of the
  // wrong type counts as on. The order of the tests matters, since get<bool>() throws on a value
  // that is not a boolean and the key may only be read from a const object that holds it.
  const bool on = !blob.is_object() || !blob.contains("monitorOverlay") ||
                  !blob["monitorOverlay"].is_boolean() || blob["monitorOverlay"].get<bool>();
  // Done before toggled is connected below, so showing the stored setting does not call
  // setMonitorOverlay().
  overlayCheck->setChecked(on);
  bar->addWidget(startBtn);
  bar->addWidget(stopBtn);
  bar->addWidget(resetBtn);
  bar->addSpacing(16);
  bar->addWidget(prevBtn);
  bar->addWidget(goBtn);
  bar->addSpacing(16);
  bar->addWidget(minusBtn);
  bar->addWidget(plusBtn);
  bar->addStretch();
  bar->addWidget(overlayCheck);
  bodyLayout->addLayout(bar);

  connect(startBtn, &QPushButton::clicked, this, [this] { runFunction("RundownStart", ""); });
  connect(stopBtn, &QPushButton::clicked, this, [this] { runFunction("RundownStop", ""); });
  connect(resetBtn, &QPushButton::clicked, this, [this] { resetShow(); });
  connect(prevBtn, &QPushButton::clicked, this, [this] { runFunction("RundownPrevious", ""); });
  connect(goBtn, &QPushButton::clicked, this, [this] { runFunction("RundownNext", ""); });
  connect(minusBtn, &QPushButton::clicked, this, [this] { runFunction("RundownAddTime", "-30"); });
  connect(plusBtn, &QPushButton::clicked, this, [this] { runFunction("RundownAddTime", "30"); });
  connect(overlayCheck, &QCheckBox::toggled, this, [this](bool on) { setMonitorOverlay(on); });
}

void RundownWindow::buildToolbar() {
  auto* bar = new QHBoxLayout;
  bar->setSpacing(4);
  bar->setContentsMargins(0, 0, 0, 0);
  const QColor iconColour("#D8DADD");
  addBtn = new Btn("Add", "Add a segment after the selected one");
  addBtn->setIcon(icon("plus", iconColour, 16));
  duplicateBtn = new Btn("Duplicate", "Duplicate the selected segment");
  removeBtn = new Btn("Remove", "Remove the selected segment");
  upBtn = new Btn("", "Move up");
  upBtn->setIcon(icon("up", iconColour, 16));
  downBtn = new Btn("", "Move down");
  downBtn->setIcon(icon("down", iconColour, 16));
  importBtn = new Btn(QStringLiteral("Import CSV\u2026"),
                      QStringLiteral("Import segments from a CSV file (Name, Duration, Input, "
                                     "Transition, Notes \u2026)"));
  exportBtn = new Btn(QStringLiteral("Export CSV\u2026"), "Export the rundown as a CSV file");
  auto* showLabel = new QLabel("Show");
  showLabel->setStyleSheet("color:#AEB4BA;");
  showName = new QLineEdit(QString::fromStdString(Rundown::get().data.title));
  showName->setPlaceholderText("Show name");
  showName->setFixedWidth(220);
  for (QWidget* w : std::initializer_list<QWidget*>{addBtn, duplicateBtn, removeBtn, upBtn, downBtn})
    bar->addWidget(w);
  bar->addSpacing(12);
  bar->addWidget(importBtn);
  bar->addWidget(exportBtn);
  bar->addStretch();
  bar->addWidget(showLabel);
  bar->addWidget(showName);
  bodyLayout->addLayout(bar);

  connect(addBtn, &QPushButton::clicked, this, [this] {
    // With the row at index 2 chosen the new segment goes in at 3; with nothing chosen it goes to
    // the end.
    const int index = Rundown::get().indexOf(selectedId);
    insertSegment(index >= 0 ? index + 1 : static_cast<int>(Rundown::get().data.segments.size()),
                  nullptr);
  });
  connect(duplicateBtn, &QPushButton::clicked, this, [this] {
    const int index = Rundown::get().indexOf(selectedId);
    if (index < 0) return;
    // A copy by value, so it does not depend on the list that insertSegment() is about to splice.
    // The new id and the " (copy)" in the name are given there.
    const Segment copy = Rundown::get().data.segments[index];
    insertSegment(index + 1, &copy);
  });
  connect(removeBtn, &QPushButton::clicked, this, [this] { removeSelected(); });
  connect(upBtn, &QPushButton::clicked, this, [this] { moveSelected(-1); });
  connect(downBtn, &QPushButton::clicked, this, [this] { moveSelected(1); });
  connect(importBtn, &QPushButton::clicked, this, [this] { importCsv(); });
  connect(exportBtn, &QPushButton::clicked, this, [this] { exportCsv(); });
  // editingFinished comes on Enter and again when the field loses focus, often with nothing
  // changed; commitTitle() writes only a title that differs from the stored one.
  connect(showName, &QLineEdit::editingFinished, this, [this] { commitTitle(); });
}

void RundownWindow::buildTable() {
  table = new QTableWidget(0, 10);
  table->setHorizontalHeaderLabels(
      {"#", "Segment", "Duration", "Start", "Input", "Transition", "Overlay", "Auto", "Actual", "Notes"});
  table->verticalHeader()->hide();
  table->verticalHeader()->setDefaultSectionSize(26);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(QAbstractItemView::SingleSelection);
  // A double click is deliberately not among the triggers, because it puts the row on air through
  // cellDoubleClicked below.
  table->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
  table->setShowGrid(false);
  table->setWordWrap(false);
  // The view does not take ownership of a delegate, so the table is given as its parent.
  table->setItemDelegate(new RowDelegate(table));
  table->setContextMenuPolicy(Qt::CustomContextMenu);
  table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  QHeaderView* header = table->horizontalHeader();
  header->setHighlightSections(false);
  header->setStretchLastSection(false);
  header->setMinimumSectionSize(30);
  const int widths[10] = {kNumberColumnWidth, 150, 58, 64, kInputColumnWidth, 84, 96, 36, 58, 120};
  for (int c = 0; c < 10; ++c) table->setColumnWidth(c, widths[c]);
  table->setStyleSheet(
      "QTableWidget{background:#1E2328;color:#D8DADD;border:1px solid #3E4854;outline:0;}"
      "QHeaderView::section{background:#0A0F14;color:#AEB4BA;border:none;border-right:1px solid "
      "#262C33;padding:4px 6px;font-weight:600;}"
      "QTableCornerButton::section{background:#0A0F14;border:none;}");
  // The widths above are the columns' usual ones; a header text that needs
  // more (a larger font) still reads whole.
  widenForHeaderTexts(*header);
  (new SegmentColumnFit(table, 1, widths[1]))->fit();

  // refreshTable() puts itself off while a cell is being edited and sets deferredRefresh; this
  // makes up for it. It waits for the event loop so the editor has finished closing: with the
  // focus still in the cell, the refresh would only be put off again.
  connect(table->itemDelegate(), &QAbstractItemDelegate::closeEditor, this, [this] {
    if (deferredRefresh) QTimer::singleShot(0, this, [this] { refreshTable(); });
  });
  table->installEventFilter(this);
  connect(table, &QTableWidget::itemSelectionChanged, this, &RundownWindow::onSelectionChanged);
  // itemChanged also fires for texts, flags and roles set by code. commitCell() tells those from
  // the operator's edits by the filling flag, so code that writes to cells has to set it first.
  connect(table, &QTableWidget::itemChanged, this, &RundownWindow::commitCell);
  // Rows count from 0 and the function from 1: a double click on the top row sends "1".
  connect(table, &QTableWidget::cellDoubleClicked, this,
          [this](int row, int) { runFunction("RundownSelect", std::to_string(row + 1)); });
  connect(table, &QWidget::customContextMenuRequested, this, &RundownWindow::contextMenu);
}

// ---- refresh cycle ----------------------------------------------------------

void RundownWindow::onDataChanged() {
  const Rundown& rd = Rundown::get();
  const QString title = QString::fromStdString(rd.data.title);
  // A name being typed is not overwritten; commitTitle() deals with it when the operator leaves
  // the field.
  if (!showName->hasFocus() && showName->text() != title) showName->setText(title);
  // A selected segment gone from the data is chosen again by the table's
  // refresh, which still knows the rows it showed.
  refreshTable();
  refreshEditor();
}

void RundownWindow::onStoreChanged() {
  // The table and the editor show inputs by label, so they are redrawn only when the inputs'
  // signature differs; any other store change costs just this comparison.
  const std::string sig = inputsSignature();
  if (sig == inputsSig) return;
  inputsSig = sig;
  stepsShownCount = -1;
  refreshTable();
  refreshEditor();
}

void RundownWindow::onSelectionChanged() {
  std::string id;
  const int row = table->currentRow();
  // The current row can outlast the selection, as after clearSelection(), so the selection is
  // checked too. With nothing selected the id stays empty.
  if (row >= 0 && !table->selectedItems().isEmpty())
    if (QTableWidgetItem* item = table->item(row, 0)) id = item->data(kIdRole).toString().toStdString();
  // When refreshTable() selects the row of the segment already chosen, the ids match and it ends
  // here, without reloading the editor.
  if (id == selectedId) return;
  // Has to come before selectedId changes, while it still names the segment the notes were typed
  // for.
  flushNotes();
  selectedId = id;
  refreshEditor();
  refreshLive();
}

// Creates the cell on first use, the table then owning it, and afterwards writes only what
// differs, since each write emits itemChanged and repaints. That keeps a call on every tick cheap.
// Callers set filling first, or commitCell() would take the text for an edit.
QTableWidgetItem* RundownWindow::setCell(int row, int column, const QString& text, bool editable,
                                         Qt::Alignment alignment) {
  QTableWidgetItem* item = table->item(row, column);
  if (!item) {
    item = new QTableWidgetItem;
    table->setItem(row, column, item);
  }
  Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
  if (editable) flags |= Qt::ItemIsEditable;
  if (item->flags() != flags) item->setFlags(flags);
  if (item->text() != text) item->setText(text);
  // RowDelegate::paint() uses this number as its drawing flags, so the vertical centring has to be
  // part of it.
  const int align = static_cast<int>(alignment | Qt::AlignVCenter);
  if (item->data(Qt::TextAlignmentRole).toInt() != align) item->setData(Qt::TextAlignmentRole, align);
  return item;
}

// Updates the cells that change while the show runs, then the transport buttons and the display.
// refreshTable() ends with it, so the marks and times are also right after a full refresh.
void RundownWindow::refreshLive() {
  const Rundown& rd = Rundown::get();
  const int count = static_cast<int>(rd.data.segments.size());
  // While a refresh is put off for an open cell, the table may still hold the old rows, say 11 for
  // 12 segments. The indexes would not match, so everything waits for refreshTable(), which calls
  // this again.
  if (table->rowCount() != count) return;
  filling = true;
  const std::vector<qint64> starts = rd.startTimesMs();
  const std::vector<int> statuses = rd.statuses();
  ClockTexts clock;
  for (int i = 0; i < count; ++i) {
    const int status = statuses[i];
    // A row's cells carry one status, written together: the first cell tells.
    const QTableWidgetItem* first = table->item(i, 0);
    // Compared as a QVariant, not as a number: a new cell holds no status at all, which differs
    // even from a status of 0, so it is written the first time.
    if (!first || first->data(kStatusRole) != QVariant(status))
      for (int c = 0; c < 10; ++c)
        if (QTableWidgetItem* item = table->item(i, c); item && item->data(kStatusRole) != status)
          item->setData(kStatusRole, status);
    // refreshTable() writes the number without the arrow, so it is added here: the third row reads
    // "▶ 3" on air and goes back to "3" afterwards.
    setCell(i, 0,
            (status == kOnAir ? QStringLiteral("\u25B6 %1").arg(i + 1) : QString::number(i + 1)) +
                remoteSegmentMark(rd.data.segments[i]),
            false, Qt::AlignLeft);
    setCell(i, 3, starts[i] < 0 ? QStringLiteral("\u2014") : clock.text(starts[i]), false,
            Qt::AlignHCenter);
    // In milliseconds, negative when there is no time to show, which leaves the cell blank.
    const double actual = rd.actual(i);
    QTableWidgetItem* actualItem =
        setCell(i, 8, actual < 0 ? QString() : fmtDuration(actual, false), false, Qt::AlignHCenter);
    const double planned = rd.data.segments[i].duration * 1000.0;
    // 1 for over, -1 for under, 0 for neither, with just under a second of tolerance. For a
    // planned 60 s, 60999 ms is still 0 and 61000 is 1; 59001 is 0 and 59000 is -1. The segment on
    // air and open ones, whose duration is 0, are not marked.
    int mark = 0;
    if (status != kOnAir && actual >= 0 && planned > 0)
      mark = actual > planned + 999 ? 1 : actual < planned - 999 ? -1 : 0;
    // An unset role also reads as 0, so validity is checked as well; the first pass then stores a
    // mark even when it is 0.
    if (actualItem->data(kOverRole).toInt() != mark || !actualItem->data(kOverRole).isValid())
      actualItem->setData(kOverRole, mark);
  }
  filling = false;

  const bool empty = count == 0;
  // -1 both when nothing is on air and when the id is no longer in the list.
  const int current = rd.currentId.empty() ? -1 : rd.indexOf(rd.currentId);
  startBtn->setEnabled(!rd.running && !empty);
  startBtn->setText(rd.running ? "Show Running"
                    : rd.started && !rd.finished ? "Resume"
                                                 : "Start Show");
  startBtn->setLive(rd.running);
  stopBtn->setEnabled(rd.running);
  resetBtn->setEnabled(rd.started);
  // During a show, Previous is off only on the first segment. After the end it stays on, and
  // before the start it is off.
  prevBtn->setEnabled(rd.started && !rd.finished ? current != 0 : rd.started);
  goBtn->setEnabled(!rd.finished && !empty);
  if (!rd.started || rd.finished)
    goBtn->setText(rd.started ? QStringLiteral("GO  /  NEXT  \u25B6")
                              : QStringLiteral("GO  \u25B6  first segment"));
  else
    goBtn->setText(rd.nextIndex() < 0 ? QStringLiteral("GO  \u25A0  end show")
                                      : QStringLiteral("GO  /  NEXT  \u25B6"));
  // currentId may still name a segment once the show has finished, so finished is checked too.
  const bool onAir = current >= 0 && !rd.finished;
  minusBtn->setEnabled(onAir);
  plusBtn->setEnabled(onAir);
  const int selected = rd.indexOf(selectedId);
  // The segment on air cannot be removed; removeSelected() makes the same check again and answers
  // with a toast.
  removeBtn->setEnabled(selected >= 0 && !(onAir && selected == current));
  // Only asks for a repaint, so this is how the ticks reach the display.
  display->update();
}

// Hidden while its members live, so a field being typed into commits as on
// a close; the dialog's own destructor would hide it, and so commit into
// the window's half-destroyed members.
RundownWindow::~RundownWindow() {
  // Covers a window destroyed without a close event; after a normal close the notes have already
  // been flushed.
  flushNotes();
  hide();
}

void RundownWindow::closeEvent(QCloseEvent* event) {
  // Done before the base class handles the close, while the chosen segment and the editor are
  // still in place.
  flushNotes();
  Window::closeEvent(event);
}

bool RundownWindow::eventFilter(QObject* watched, QEvent* event) {
  // Leaving the notes field saves at once instead of waiting for the timer. The event is not
  // consumed and goes on to the base class.
  if (watched == notesEdit && event->type() == QEvent::FocusOut) flushNotes();
  // Escape on the table (a row chosen, no cell open) leaves the window
  // open: the dialog would take it as Close, which the hint does not name.
  // In an open cell it still gives up the edit.
  if (watched == table && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
      static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier)
    return true;
  return Window::eventFilter(watched, event);
}

}  // namespace brv::show
