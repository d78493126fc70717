// The Scheduler window: layout, table, editor and the live header texts.
#include "show/schedule/ui/scheduler_window.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPointer>
#include <QSplitter>
#include <QTableWidget>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <algorithm>

#include "app/store.h"
#include "engine/catalog/function_catalog.h"
#include "engine/engine.h"
#include "show/rundown/rundown_data.h"
#include "show/rundown/rundown_texts.h"
#include "show/rundown/ui/show_widgets.h"
#include "show/schedule/scheduler.h"
#include "state/function_call.h"
#include "ui/kit/button.h"
#include "ui/kit/icons.h"
#include "ui/kit/row_anchor.h"
#include "ui/kit/stored_choice.h"
#include "ui/kit/toast.h"
#include "ui/main_window.h"

namespace brv::show {

namespace {

// The pointer clears itself when the window is destroyed, which closing does because of
// WA_DeleteOnClose. A null pointer here therefore means that no window is open, and nobody has to
// reset it by hand.
QPointer<SchedulerWindow>& openWindow() {
  static QPointer<SchedulerWindow> w;
  return w;
}

// Set on the window itself, from where it reaches the time and date fields of the editor as
// descendants.
constexpr const char* kTimeEditStyle =
    "QTimeEdit,QDateEdit{background:#FFFFFF;color:#000000;border:1px solid #7A7A7A;padding:1px 3px;"
    "selection-background-color:#0078D7;selection-color:#fff;}"
    "QTimeEdit:disabled,QDateEdit:disabled{background:#F0F0F0;color:#8A8A8A;}";

// Pads with zeros to at least two digits and cuts nothing off: 7 gives "07" and 123 gives "123".
QString two(long long n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

Scheduler& sched() { return Scheduler::get(); }

// The event's time editor. What the operator types is taken as a whole when
// the typing ends (Return, or the focus leaving the field), not at every
// digit: a half-typed time is no time for the event to fire at. The typing is
// refused, and the window puts the stored time back, when a key went nowhere
// (a 9 for the tens of an hour, a letter) or when digits the operator marked
// as one part, by a ':' after them or before them, ran on into the next part
// ("99:99" would otherwise be read as 09:09 with a 9 left over). A ':' typed
// where the editor has already moved on to the next part is taken as that
// move, so "14:30:15" reads as typed. Steps by the arrow keys or the wheel
// are taken at once.
class TypedTimeEdit : public QTimeEdit {
 public:
  using QTimeEdit::QTimeEdit;
  // True from the first printable key until endTyping(). While it holds, the timeChanged handler
  // in connectControls stores nothing.
  bool typing() const { return typing_; }
  // Ends the typing; true when it is refused.
  bool endTyping() {
    // Running on into the next part is no fault by itself: "143015" typed without a colon runs
    // through all three parts and is taken. It is refused when a ':' began the digits, or when a
    // ':' follows them, which keyPressEvent has by then noted in refused_.
    const bool refused = refused_ || (part_.afterColon && part_.ranOn);
    // Cleared for a refused typing as well, so that the next one starts without the marks of this
    // one.
    typing_ = refused_ = false;
    part_ = {};
    return refused;
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    const QString typed = event->text();
    // Arrow keys, Return and Backspace carry no printable text. They go to the base class without
    // starting a typing, so a step by an arrow key reaches the event through timeChanged at once.
    if (typed.isEmpty() || !typed.at(0).isPrint()) {
      QTimeEdit::keyPressEvent(event);
      return;
    }
    // Set before the base class sees the key, because it emits timeChanged from within the key
    // press. Set afterwards, the first digit would already be stored as a time.
    typing_ = true;
    if (typed == QLatin1String(":")) {
      // A ':' after digits that ran on closes a part that was too long. In "1430:" the 3 lands in
      // the minutes, which sets ranOn, and the colon turns that into a refusal.
      if (part_.ranOn) refused_ = true;
      part_ = {};
      part_.afterColon = true;
      const QLineEdit* line = lineEdit();
      // With a part selected, the cursor may stand at the end of the selection, so its start is
      // what tells which character comes before the part.
      const int at = line->hasSelectedText() ? line->selectionStart() : line->cursorPosition();
      // The character before the part is already the separator, so the key is swallowed here.
      // Passed on, it could move the editor one part too far.
      if (at > 0 && text().at(at - 1) == QLatin1Char(':')) {
        event->accept();
        return;
      }
      QTimeEdit::keyPressEvent(event);
      return;
    }
    // Read before the base class handles the key, since a digit that completes a part moves the
    // editor on. Read afterwards, the section would be the one following the digit's own.
    const int section = currentSectionIndex();
    if (part_.section < 0)
      part_.section = section;
    else if (section != part_.section)
      part_.ranOn = true;
    // A key that leaves the text as it was went nowhere. The refusal stays until endTyping(), so
    // valid digits typed after it don't undo it.
    const QString before = text();
    QTimeEdit::keyPressEvent(event);
    if (text() == before) refused_ = true;
  }

 private:
  // The digits typed since the start or the last ':'.
  struct Part {
    // Stays -1 until the first digit, so a ':' with no digits yet doesn't tie the part to a
    // section.
    int section = -1;         // where they began
    bool ranOn = false;       // some landed in a later part
    bool afterColon = false;  // a ':' began them
  };
  bool typing_ = false;
  // Gathers the refusals found while keys arrive; endTyping() reads and clears it.
  bool refused_ = false;
  // Replaced by a fresh Part at a ':' and at the end of the typing, so ranOn speaks of the current
  // stretch of digits.
  Part part_;
};

// lastRun holds milliseconds since the epoch as a double, and 0 stands for an event that has not
// run. That gives an invalid QDateTime, which whenText shows as a dash.
QDateTime lastRunTime(const SchedEvent& e) {
  return e.lastRun > 0 ? QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(e.lastRun))
                       : QDateTime();
}

}  // namespace

// Whole seconds, rounded down, with a negative time shown as zero. From 86400000 ms on, the days
// come in front: 90061000 ms is 90061 s and reads "1d 01:01:01". Callers that want a started
// second to count in full add 999 ms first.
QString countdownText(std::int64_t ms) {
  const long long s = std::max<long long>(ms / 1000, 0);
  if (ms < 86400000)
    return QStringLiteral("%1:%2:%3").arg(two(s / 3600), two((s / 60) % 60), two(s % 60));
  return QStringLiteral("%1d %2:%3:%4")
      .arg(QString::number(s / 86400), two((s / 3600) % 24), two((s / 60) % 60), two(s % 60));
}

// The choice goes by calendar date, not by hours between: at 23:59:30 an event at 00:00:10 reads
// "Tomorrow 00:00:10". Dates before today take the long form too. The English locale is fixed so
// that day and month names don't follow the system's language.
QString whenText(const QDateTime& when, const QDateTime& now) {
  if (!when.isValid()) return QStringLiteral("\u2014");
  const QLocale english(QLocale::English);
  const QString time = english.toString(when.time(), QStringLiteral("HH:mm:ss"));
  if (when.date() == now.date()) return time;
  if (when.date() == now.date().addDays(1)) return QStringLiteral("Tomorrow ") + time;
  return english.toString(when, QStringLiteral("ddd d MMM HH:mm:ss"));
}

// Null while no Scheduler window is open, so callers have to test it.
SchedulerWindow* schedulerWindow() { return openWindow().data(); }

// Keeps to one window: a second call brings the open one to the front, with its selection and
// half-done typing left alone.
void openScheduler() {
  if (SchedulerWindow* w = openWindow()) {
    w->raise();
    w->activateWindow();
    return;
  }
  auto* w = new SchedulerWindow();
  openWindow() = w;
  w->show();
}

// Builds the controls, connects them, picks the first event and fills everything once before the
// timer starts. connectControls() uses the widgets directly, those made by buildEditor() included,
// so it has to come after all of them exist.
SchedulerWindow::SchedulerWindow()
    : Window(QStringLiteral("Scheduler"), 1140, 660, MainWindow::instance(), true) {
  // Closing destroys the window, its timer and its connections, and empties the pointer in
  // openWindow(). The next openScheduler() then builds a new one.
  setAttribute(Qt::WA_DeleteOnClose);
  setSizeGripEnabled(true);
  setMinimumSize(860, 480);
  setStyleSheet(QString::fromLatin1(kTimeEditStyle));
  bodyLayout->setContentsMargins(10, 10, 10, 8);
  bodyLayout->setSpacing(8);

  // Header strip.
  auto* head = new QWidget;
  head->setObjectName(QStringLiteral("schedHead"));
  // Lets a plain QWidget paint the background its style sheet gives. The sheet names the object,
  // so the colour stays with the strip and is not passed on to the labels and the button in it.
  head->setAttribute(Qt::WA_StyledBackground);
  head->setStyleSheet(QStringLiteral("#schedHead{background:#0A0F14;}"));
  auto* headRow = new QHBoxLayout(head);
  headRow->setContentsMargins(12, 8, 12, 8);
  headRow->setSpacing(14);
  onOff = new Btn(QStringLiteral("Scheduler ON"),
                  QStringLiteral("Enable / disable all scheduled events (SchedulerOnOff)"));
  onOff->setMinimumSize(130, 30);
  banner = new QLabel;
  // refreshHeader() writes HTML here, so whatever the operator typed has to be escaped before it
  // goes in.
  banner->setTextFormat(Qt::RichText);
  banner->setStyleSheet(QStringLiteral("font-size:14px;color:#D8DADD;"));
  banner->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  clock = new QLabel;
  clock->setFont(displayFont(22, true));
  clock->setStyleSheet(QStringLiteral("color:#FFFFFF;"));
  headRow->addWidget(onOff);
  headRow->addWidget(banner, 1);
  headRow->addWidget(clock);
  bodyLayout->addWidget(head);

  // Tool row.
  auto* tools = new QHBoxLayout;
  tools->setSpacing(4);
  tools->setContentsMargins(0, 0, 0, 0);
  addBtn = new Btn(QStringLiteral("Add Event"), QStringLiteral("Add an event one minute from now"));
  addBtn->setIcon(icon(QStringLiteral("plus"), QColor(QStringLiteral("#D8DADD")), 16));
  duplicateBtn = new Btn(QStringLiteral("Duplicate"));
  removeBtn = new Btn(QStringLiteral("Remove"));
  runBtn =
      new Btn(QStringLiteral("Run Now"), QStringLiteral("Run the selected event's function now"));
  tools->addWidget(addBtn);
  tools->addWidget(duplicateBtn);
  tools->addWidget(removeBtn);
  tools->addSpacing(12);
  tools->addWidget(runBtn);
  tools->addStretch();
  bodyLayout->addLayout(tools);

  // Table and editor.
  table = new QTableWidget(0, 9);
  table->setHorizontalHeaderLabels(
      {QStringLiteral("On"), QStringLiteral("Time"), QStringLiteral("Repeat"),
       QStringLiteral("Function"), QStringLiteral("Input"), QStringLiteral("Value"),
       QStringLiteral("Note"), QStringLiteral("Next Run"), QStringLiteral("Last Run")});
  const int widths[9] = {30, 64, 116, 116, 104, 56, 120, 128, 74};
  for (int c = 0; c < 9; ++c) table->setColumnWidth(c, widths[c]);
  table->horizontalHeader()->setStretchLastSection(false);
  table->horizontalHeader()->setSectionResizeMode(6, QHeaderView::Stretch);
  table->horizontalHeader()->setHighlightSections(false);
  table->verticalHeader()->hide();
  table->verticalHeader()->setDefaultSectionSize(24);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(QAbstractItemView::SingleSelection);
  // Stops the cells from being edited as text. The tick in the On column still works, as it
  // depends on the item's own flags.
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setShowGrid(false);
  table->setWordWrap(false);
  table->setAlternatingRowColors(true);
  table->setStyleSheet(QStringLiteral(
      "QTableWidget{background:#1E2328;alternate-background-color:#1B2025;color:#D8DADD;"
      "border:1px solid "
      "#3E4854;outline:0;selection-background-color:#25476B;selection-color:#FFFFFF;}"
      "QHeaderView::section{background:#0A0F14;color:#AEB4BA;border:none;border-right:1px solid "
      "#262C33;"
      "padding:4px 6px;font-weight:600;}"
      "QTableCornerButton::section{background:#0A0F14;border:none;}"));

  auto* splitter = new QSplitter(Qt::Horizontal);
  splitter->setChildrenCollapsible(false);
  splitter->setHandleWidth(6);
  splitter->addWidget(table);
  splitter->addWidget(buildEditor());
  // Width gained by enlarging the window goes to the table; the editor keeps its own.
  splitter->setStretchFactor(0, 1);
  splitter->setStretchFactor(1, 0);
  splitter->setSizes({800, 340});
  bodyLayout->addWidget(splitter, 1);

  // Fired events.
  auto* logRow = new QHBoxLayout;
  logRow->setSpacing(6);
  logRow->setContentsMargins(0, 0, 0, 0);
  auto* logLabel = new QLabel(QStringLiteral("Fired Events"));
  logLabel->setStyleSheet(QStringLiteral("color:#FFFFFF;font-weight:bold;"));
  clearLog = new Btn(QStringLiteral("Clear Log"));
  logRow->addWidget(logLabel);
  logRow->addStretch();
  logRow->addWidget(clearLog);
  bodyLayout->addLayout(logRow);
  history = new QListWidget;
  history->setObjectName(QStringLiteral("firedEvents"));
  history->setFixedHeight(130);
  history->setStyleSheet(
      QStringLiteral("QListWidget{background:#14181C;color:#D8DADD;border:1px solid #3E4854;}"
                     "QListWidget::item{padding:2px 4px;}"));
  bodyLayout->addWidget(history);

  Btn* close = addFooterButton(QStringLiteral("Close"), true);
  connect(close, &QPushButton::clicked, this, &QWidget::close);

  // Connected before the first refresh, so the refresh functions have to keep their own changes
  // from being taken for the operator's. They do so with signal blockers, the loading flag and
  // signals that setters don't emit.
  connectControls();
  // Chosen before refreshTable(), which selects the row that belongs to selectedId.
  if (!sched().data.events.empty()) selectedId = sched().data.events.front().id;
  refreshTable();
  refreshEditor();
  refreshHeader();
  refreshHistory();
  // Four ticks a second keep a clock that shows seconds close to the real change. The editor's
  // fields are not refreshed here; the run times below them are, through refreshHeader().
  timer_.setInterval(250);
  connect(&timer_, &QTimer::timeout, this, [this] {
    refreshHeader();
    refreshTable();
  });
  timer_.start();
}

// Creates the editor's widgets without connecting them or filling in an event; connectControls()
// and refreshEditor() do that. The panel has no parent until the splitter takes it.
QWidget* SchedulerWindow::buildEditor() {
  auto* panel = new QWidget;
  panel->setObjectName(QStringLiteral("schedEd"));
  panel->setAttribute(Qt::WA_StyledBackground);
  panel->setStyleSheet(QStringLiteral("#schedEd{border:1px solid #3E4854;}"));
  panel->setMinimumWidth(320);
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(10, 8, 10, 10);
  column->setSpacing(6);
  title = new QLabel(QStringLiteral("Event"));
  title->setStyleSheet(QStringLiteral("color:#FFFFFF;font-weight:bold;font-size:12px;"));
  column->addWidget(title);

  // Kept as a member because refreshEditor() shows and hides the Date and Days rows through it.
  form = new QFormLayout;
  form->setVerticalSpacing(6);
  form->setHorizontalSpacing(8);
  form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
  form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  enabledBox = new QCheckBox(QStringLiteral("Enabled"));
  form->addRow(QString(), enabledBox);
  auto* timeRow = new QHBoxLayout;
  timeRow->setSpacing(6);
  timeRow->setContentsMargins(0, 0, 0, 0);
  // Has to stay a TypedTimeEdit: connectControls() casts the member back to that type without a
  // check.
  timeEdit = new TypedTimeEdit;
  timeEdit->setDisplayFormat(QStringLiteral("HH:mm:ss"));
  timeEdit->setFixedWidth(96);
  plusMinute =
      new Btn(QStringLiteral("+1 min"), QStringLiteral("Set the time to one minute from now"));
  timeRow->addWidget(timeEdit);
  timeRow->addWidget(plusMinute);
  timeRow->addStretch();
  form->addRow(QStringLiteral("Time"), timeRow);
  repeatBox = new QComboBox;
  // These texts are also the stored values. The handler writes the chosen one into the event as it
  // stands, and "Once" and "Days" are compared by spelling in several places, so rewording an
  // entry changes the data as well.
  repeatBox->addItems({QStringLiteral("Once"), QStringLiteral("Daily"), QStringLiteral("Weekdays"),
                       QStringLiteral("Weekends"), QStringLiteral("Days")});
  form->addRow(QStringLiteral("Repeat"), repeatBox);
  dateEdit = new QDateEdit;
  dateEdit->setDisplayFormat(QStringLiteral("ddd d MMM yyyy"));
  dateEdit->setCalendarPopup(true);
  dateEdit->setFixedWidth(150);
  form->addRow(QStringLiteral("Date"), dateEdit);
  daysRow = new QWidget;
  auto* days = new QHBoxLayout(daysRow);
  days->setSpacing(2);
  days->setContentsMargins(0, 0, 0, 0);
  // The order carries meaning: button i stands for day i + 1, so Mo is stored as 1 and Su as 7.
  const char* names[7] = {"Mo", "Tu", "We", "Th", "Fr", "Sa", "Su"};
  for (int i = 0; i < 7; ++i) {
    dayButtons[i] = new Btn(QString::fromLatin1(names[i]));
    dayButtons[i]->setCheckable(true);
    dayButtons[i]->setFixedWidth(34);
    days->addWidget(dayButtons[i]);
  }
  days->addStretch();
  form->addRow(QStringLiteral("Days"), daysRow);
  functionBox = functionCombo();
  form->addRow(QStringLiteral("Function"), functionBox);
  inputBox = new QComboBox;
  form->addRow(QStringLiteral("Input"), inputBox);
  valueEdit = new QLineEdit;
  valueEdit->setPlaceholderText(QStringLiteral("Value (optional)"));
  form->addRow(QStringLiteral("Value"), valueEdit);
  noteEdit = new QLineEdit;
  noteEdit->setPlaceholderText(QStringLiteral("Name shown in the log and on the Studio Clock"));
  form->addRow(QStringLiteral("Note"), noteEdit);
  column->addLayout(form);

  runInfo = new QLabel;
  // Filled with HTML by refreshHeader(), which escapes the error text it puts in.
  runInfo->setTextFormat(Qt::RichText);
  runInfo->setWordWrap(true);
  runInfo->setStyleSheet(QStringLiteral("color:#AEB4BA;"));
  column->addWidget(runInfo);
  auto* runRow = new QHBoxLayout;
  runRow->setSpacing(6);
  runRow->setContentsMargins(0, 4, 0, 0);
  editorRun = new Btn(QStringLiteral("Run Now"), QStringLiteral("Run this event's function now"));
  runRow->addWidget(editorRun);
  makeLocal = new Btn(QStringLiteral("Make Local"),
                      QStringLiteral("This event came from a remote caller and runs as that "
                                     "caller's call would. Make Local lets it run as yours."));
  // Hidden until refreshEditor() finds that the selected event has a remote origin.
  makeLocal->hide();
  runRow->addWidget(makeLocal);
  runRow->addStretch();
  column->addLayout(runRow);
  column->addStretch();
  hint = new QLabel(QStringLiteral("Select an event or click Add Event."));
  hint->setAlignment(Qt::AlignCenter);
  hint->setStyleSheet(QStringLiteral("color:#7F8890;"));
  column->addWidget(hint);
  return panel;
}

// Ties the controls to the schedule. Changes by the operator go through Scheduler::edit, mostly by
// way of editSelected(), and the fields are brought up to date by the refresh functions. Handlers
// that look up an event do it by id, because its place in the list can change.
void SchedulerWindow::connectControls() {
  Scheduler& s = sched();
  connect(&s, &Scheduler::dataChanged, this, [this] {
    // An event can be removed from elsewhere while it is selected. The id is dropped first, so
    // that the refreshes below show an empty editor.
    if (selectedIndex() < 0) selectedId.clear();
    refreshTable();
    refreshEditor();
    refreshHeader();
  });
  connect(&s, &Scheduler::logChanged, this, [this] { refreshHistory(); });
  // The store changes for many reasons that don't concern this window. Comparing the signature
  // limits the refresh to changes that affect the inputs.
  connect(&Store::get(), &Store::changed, this, [this] {
    const std::string sig = inputsSignature();
    if (sig == inputsSig) return;
    inputsSig = sig;
    refreshTable();
    refreshEditor();
  });
  // Goes through the function catalogue as a call rather than setting the flag here. Without an
  // engine the click does nothing.
  connect(onOff, &QPushButton::clicked, this, [] {
    if (Engine* engine = Scheduler::get().engine())
      engine->functions().tryExecute(FunctionCall("SchedulerOnOff"));
  });
  connect(addBtn, &QPushButton::clicked, this, [this] { addEvent(nullptr); });
  connect(duplicateBtn, &QPushButton::clicked, this, [this] {
    const int i = selectedIndex();
    if (i < 0) return;
    const SchedEvent copy = sched().data.events[i];
    addEvent(&copy);
  });
  connect(removeBtn, &QPushButton::clicked, this, [this] { removeSelected(); });
  connect(runBtn, &QPushButton::clicked, this, [this] { runSelected(); });
  connect(editorRun, &QPushButton::clicked, this, [this] { runSelected(); });
  // A duplicate keeps the origin of the event it was copied from, so it needs this step for
  // itself.
  connect(makeLocal, &QPushButton::clicked, this,
          [this] { editSelected([](SchedEvent& e) { e.origin = CallOrigin::Local; }); });
  connect(clearLog, &QPushButton::clicked, this, [] { Scheduler::get().clearLog(); });

  connect(table, &QTableWidget::itemSelectionChanged, this, [this] {
    std::string id;
    const int row = table->currentRow();
    // The current row can outlast the selection, so an empty selection is tested too. It leaves
    // the id empty, which clears the editor.
    if (row >= 0 && !table->selectedItems().isEmpty())
      if (QTableWidgetItem* item = table->item(row, 0))
        id = item->data(Qt::UserRole).toString().toStdString();
    // Choosing the event that is already shown must not refill the editor.
    if (id == selectedId) return;
    selectedId = id;
    refreshEditor();
  });
  connect(table, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    // refreshTable() changes items too, and these changes arrive here as well. Without the loading
    // flag, a refresh would write the table back into the schedule.
    if (loading || item->column() != 0) return;
    const std::string id = item->data(Qt::UserRole).toString().toStdString();
    const bool on = item->checkState() == Qt::Checked;
    if (on && refuseOnWithoutFunction(id)) {
      // The item is already ticked when this runs; the refresh puts back the stored state.
      refreshTable();
      return;
    }
    sched().edit(
        [&](SchedulerData& d) {
          for (SchedEvent& e : d.events)
            if (e.id == id) e.enabled = on;
        },
        true);
  });
  connect(table, &QTableWidget::cellDoubleClicked, this, [this] { functionBox->setFocus(); });

  connect(enabledBox, &QCheckBox::toggled, this, [this](bool on) {
    if (on && refuseOnWithoutFunction(selectedId)) {
      // Without the blocker, taking the tick away would come back here as a click by the operator
      // and be stored.
      const QSignalBlocker b(enabledBox);
      enabledBox->setChecked(false);
      return;
    }
    editSelected([on](SchedEvent& e) { e.enabled = on; });
  });
  auto* typedTime = static_cast<TypedTimeEdit*>(timeEdit);
  const auto storeTime = [this](const QTime& t) {
    const std::string text = t.toString(QStringLiteral("HH:mm:ss")).toStdString();
    editSelected([text](SchedEvent& e) { e.time = text; });
  };
  // Steps by arrow keys or wheel are stored from here; during typing the value waits for
  // editingFinished.
  connect(timeEdit, &QTimeEdit::timeChanged, this, [typedTime, storeTime](const QTime& t) {
    if (!typedTime->typing()) storeTime(t);
  });
  connect(timeEdit, &QTimeEdit::editingFinished, this, [this, typedTime, storeTime] {
    // Nothing was typed, so steps have already been stored by timeChanged and leaving the field
    // has nothing to add.
    if (!typedTime->typing()) return;
    // endTyping() also ends the typing state, so the field reacts to steps again whether the time
    // is taken or refused.
    if (!typedTime->endTyping()) {
      storeTime(timeEdit->time());
      return;
    }
    // The field shows the time the event keeps again, and says why.
    const int i = selectedIndex();
    const QTime kept =
        i < 0 ? QTime() : parseEventTime(QString::fromStdString(sched().data.events[i].time));
    {
      // The typing has ended by now, so an unblocked setTime() would be stored. That matters most
      // for 12:00, which is shown when the event's own time can't be read and is no time the
      // operator chose.
      const QSignalBlocker b(timeEdit);
      timeEdit->setTime(kept.isValid() ? kept : QTime(12, 0));
    }
    showFieldToast(
        QStringLiteral("Invalid time: type hours 00-23, minutes and seconds 00-59 (HH:mm:ss)"),
        2500, timeEdit);
  });
  connect(plusMinute, &QPushButton::clicked, this, [this] { plusOneMinute(); });
  connect(repeatBox, &QComboBox::currentTextChanged, this, [this](const QString& text) {
    const std::string repeat = text.toStdString();
    const std::string today =
        sched().wallNow().date().toString(QStringLiteral("yyyy-MM-dd")).toStdString();
    // The fields a repeat needs are filled in when they are empty: today for "Once", days 1 to 5
    // for "Days". A date or days set earlier are kept, so switching the repeat back and forth
    // loses nothing.
    editSelected([&](SchedEvent& e) {
      e.repeat = repeat;
      if (repeat == "Once" && e.date.empty()) e.date = today;
      if (repeat == "Days" && e.days.empty()) e.days = {1, 2, 3, 4, 5};
    });
  });
  connect(dateEdit, &QDateEdit::dateChanged, this, [this](const QDate& d) {
    const std::string text = d.toString(QStringLiteral("yyyy-MM-dd")).toStdString();
    editSelected([text](SchedEvent& e) { e.date = text; });
  });
  for (int i = 0; i < 7; ++i)
    connect(dayButtons[i], &QPushButton::toggled, this, [this, n = i + 1](bool on) {
      editSelected([n, on](SchedEvent& e) {
        // Removing the day before adding it keeps the list free of doubles, and sorting keeps it
        // in week order. Turning on 2 in {1, 3, 5} gives {1, 3, 5, 2} and then {1, 2, 3, 5}.
        e.days.erase(std::remove(e.days.begin(), e.days.end(), n), e.days.end());
        if (on) e.days.push_back(n);
        std::sort(e.days.begin(), e.days.end());
      });
    });
  connect(functionBox, &QComboBox::currentTextChanged, this, [this](const QString& text) {
    // Only a catalogued name is stored, in its own spelling; a text that
    // names none (a name half typed) leaves the event its function. An
    // event without a function never runs, and so is off; the first
    // function it is given turns on an event that had none.
    const std::string typed = text.trimmed().toStdString();
    const FunctionDef* def = findFunction(typed);
    // Empty text passes on purpose: clearing the box takes the function away and turns the event
    // off.
    if (!def && !typed.empty()) return;
    const std::string name = def ? def->name : std::string();
    editSelected([name](SchedEvent& e) {
      // Has to be tested before the new name is assigned, since it asks whether the event had no
      // function until now. Changing from one function to another leaves the tick as it was.
      if (e.function.empty() && !name.empty()) e.enabled = true;
      e.function = name;
      if (name.empty()) e.enabled = false;
    });
  });
  // A combo box has a line edit only when it is editable, hence the test.
  if (QLineEdit* typedName = functionBox->lineEdit())
    connect(typedName, &QLineEdit::editingFinished, this, [this] {
      const std::string typed = functionBox->currentText().trimmed().toStdString();
      // A known name or an empty box was already stored while the text changed, so what remains
      // here is a name that matches nothing.
      if (typed.empty() || findFunction(typed)) return;
      // The box shows the function the event keeps again, and says why.
      const int i = selectedIndex();
      {
        const QSignalBlocker b(functionBox);
        functionBox->setCurrentText(
            i < 0 ? QString() : QString::fromStdString(sched().data.events[i].function));
      }
      showFieldToast(QString::fromStdString("Function not found: " + typed), 2500, functionBox);
    });
  // activated is emitted for a choice by the user and not for changes made by code, so refilling
  // the list doesn't alter the event.
  connect(inputBox, qOverload<int>(&QComboBox::activated), this, [this](int index) {
    const std::string key = inputBox->itemData(index).toString().toStdString();
    editSelected([key](SchedEvent& e) { e.input = key; });
  });
  // textEdited leaves out changes made by setText(), so refreshEditor() can fill this field and
  // the note without a blocker.
  connect(valueEdit, &QLineEdit::textEdited, this, [this](const QString& text) {
    const std::string v = text.toStdString();
    editSelected([v](SchedEvent& e) { e.value = v; });
  });
  connect(noteEdit, &QLineEdit::textEdited, this, [this](const QString& text) {
    const std::string v = text.toStdString();
    editSelected([v](SchedEvent& e) { e.note = v; });
  });
}

// Looks the id up afresh, because events can be added, removed or moved at any time. The result is
// -1 without a selection or when the event is gone, and it holds good only until the list next
// changes.
int SchedulerWindow::selectedIndex() const {
  if (selectedId.empty()) return -1;
  const auto& events = sched().data.events;
  for (std::size_t i = 0; i < events.size(); ++i)
    if (events[i].id == selectedId) return static_cast<int>(i);
  return -1;
}

// Shared by the tick in the table and the one in the editor. True means that the notice was shown
// and the caller has to take the tick back. An id that matches no event gives false.
bool SchedulerWindow::refuseOnWithoutFunction(const std::string& id) {
  for (const SchedEvent& e : sched().data.events)
    if (e.id == id && e.function.empty()) {
      // What the event would meet at its time, said now.
      showFieldToast(QStringLiteral("No function: choose the event's Function to turn it on"), 2500,
                     enabledBox);
      return true;
    }
  return false;
}

// Applies the change to the event with the selected id, inside Scheduler::edit. When no event
// matches, change is not called. The id is copied first, because the dataChanged handler may clear
// selectedId.
void SchedulerWindow::editSelected(const std::function<void(SchedEvent&)>& change) {
  const std::string id = selectedId;
  sched().edit(
      [&](SchedulerData& d) {
        for (SchedEvent& e : d.events)
          if (e.id == id) change(e);
      },
      true);
}

// With a source this adds a copy of it, without one a new event. The copy keeps the tick, the
// function and the origin but gets its own id and no run times, so it doesn't show the runs of its
// source.
void SchedulerWindow::addEvent(const SchedEvent* source) {
  SchedEvent e = source ? *source : SchedEvent();
  e.id = newId();
  e.lastRun = 0;
  e.lastOccurrence = 0;
  if (!source) {
    // Off until it has a function to run (choosing one turns it on).
    e.enabled = false;
    // Time and date come from the same instant, so midnight is handled: at 23:59:30 the event gets
    // 00:00:00 and tomorrow's date. The seconds are written as 00, so an event added at 14:05:40
    // is set to 14:06:00. The date is filled in although the event repeats daily, ready for a
    // change to "Once".
    const QDateTime t = sched().wallNow().addSecs(60);
    e.time = t.time().toString(QStringLiteral("HH:mm:00")).toStdString();
    e.date = t.date().toString(QStringLiteral("yyyy-MM-dd")).toStdString();
    e.repeat = "Daily";
  }
  const int count = static_cast<int>(sched().data.events.size());
  const int selected = selectedIndex();
  // Goes in right below the selected event, or at the end without a selection: with row 2 selected
  // out of five events the place is 3.
  const int p = std::clamp(selected >= 0 ? selected + 1 : count, 0, count);
  sched().edit(
      [&](SchedulerData& d) {
        // Limited again by the size of the list being edited, so the position can't lie beyond its
        // end.
        d.events.insert(d.events.begin() + std::min<int>(p, d.events.size()), e);
      },
      true);
  // Set once the event is in the list, because the dataChanged handler clears an id it can't find
  // there. The refreshes that follow then show the new event.
  selectedId = e.id;
  refreshTable();
  refreshEditor();
}

// The selection moves to the event below, or to the one above when the last is removed. Of A, B
// and C, removing B selects C and removing C selects B; removing a lone event leaves nothing
// selected.
void SchedulerWindow::removeSelected() {
  const int i = selectedIndex();
  if (i < 0) return;
  const auto& events = sched().data.events;
  std::string next;
  if (i + 1 < static_cast<int>(events.size()))
    next = events[i + 1].id;
  else if (i > 0)
    next = events[i - 1].id;
  // A copy, as is next: events refers to the live list, whose elements shift or go during the
  // edit.
  const std::string id = events[i].id;
  sched().edit(
      [&](SchedulerData& d) {
        d.events.erase(std::remove_if(d.events.begin(), d.events.end(),
                                      [&](const SchedEvent& e) { return e.id == id; }),
                       d.events.end());
      },
      true);
  selectedId = next;
  refreshTable();
  refreshEditor();
}

// Both Run Now buttons come here. A standard exception from runNow() ends as a toast instead of
// leaving the click handler.
void SchedulerWindow::runSelected() {
  const int i = selectedIndex();
  if (i < 0) return;
  try {
    sched().runNow(i);
  } catch (const std::exception& e) {
    showToast(QString::fromStdString(e.what()), 2500);
  }
}

// Unlike a new event, this keeps the seconds. For "Once" the date is set as well, since a minute
// from now can be tomorrow: 23:59:30 becomes 00:00:30 on the next date. Other repeats keep the
// date they have stored.
void SchedulerWindow::plusOneMinute() {
  const QDateTime t = sched().wallNow().addSecs(60);
  const std::string time = t.time().toString(QStringLiteral("HH:mm:ss")).toStdString();
  const std::string date = t.date().toString(QStringLiteral("yyyy-MM-dd")).toStdString();
  editSelected([&](SchedEvent& e) {
    e.time = time;
    if (e.repeat == "Once") e.date = date;
  });
}

// Returns the cell's item, creating it on first use; the table then owns it. The text is set only
// when it differs, as setting it sends itemChanged and repaints, and the timer comes through here
// four times a second.
QTableWidgetItem* SchedulerWindow::setCell(int row, int column, const QString& text) {
  QTableWidgetItem* item = table->item(row, column);
  if (!item) {
    item = new QTableWidgetItem;
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    table->setItem(row, column, item);
  }
  if (item->text() != text) item->setText(text);
  return item;
}

// Brings the rows in line with the schedule by changing what differs, not by rebuilding. Items and
// scroll position thus survive the timer's calls. Rows are reused by position, so whatever belongs
// to an event, its id included, has to be written again here.
void SchedulerWindow::refreshTable() {
  // Events a remote caller adds above the rows in sight leave them under
  // the operator's pointer.
  RowAnchor anchor(table, [this](int row) {
    const QTableWidgetItem* on = table->item(row, 0);
    return on ? on->data(Qt::UserRole).toString() : QString();
  });
  loading = true;
  Scheduler& s = sched();
  const auto& events = s.data.events;
  const int count = static_cast<int>(events.size());
  // Rows that are cut off take their items with them; added rows start without items, and
  // setCell() creates these below.
  if (table->rowCount() != count) table->setRowCount(count);
  const QDateTime now = s.wallNow();
  const int nextIndex = s.next().first;
  const qint64 nowMs = now.toMSecsSinceEpoch();
  for (int i = 0; i < count; ++i) {
    const SchedEvent& e = events[i];
    QTableWidgetItem* on = setCell(i, 0, QString());
    const Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled;
    // setCell() creates items that can't be ticked, so the On column gets its extra flag here.
    if (on->flags() != flags) on->setFlags(flags);
    const Qt::CheckState check = e.enabled ? Qt::Checked : Qt::Unchecked;
    if (on->checkState() != check) on->setCheckState(check);
    const QString id = QString::fromStdString(e.id);
    // The id ties the row to its event. The selection handler, the tick handler and the row anchor
    // read it from column 0.
    if (on->data(Qt::UserRole).toString() != id) on->setData(Qt::UserRole, id);
    setCell(i, 1, QString::fromStdString(e.time));
    setCell(i, 2, Scheduler::repeatText(e));
    // One a remote caller made says so: it runs as that caller's call.
    QTableWidgetItem* fn = setCell(i, 3,
                                   (e.origin.remote() ? QStringLiteral("\u26A0 ") : QString()) +
                                       QString::fromStdString(e.function));
    const QString from = e.origin.remote()
                             ? QStringLiteral("Came ") + QString::fromStdString(e.origin.label())
                             : QString();
    if (fn->toolTip() != from) fn->setToolTip(from);
    setCell(i, 4, e.input.empty() ? QString() : inputLabel(e.input));
    setCell(i, 5, QString::fromStdString(e.value));
    setCell(i, 6, QString::fromStdString(e.note));
    setCell(
        i, 7,
        e.enabled ? whenText(Scheduler::nextOccurrence(e, now), now) : QStringLiteral("\u2014"));
    QTableWidgetItem* last =
        setCell(i, 8, e.lastRun > 0 ? whenText(lastRunTime(e), now) : QString());
    // What the last run met, when it did not run: a refused event shows
    // it beside its progress, not only in the run log.
    const QString met = s.lastError(e.id);
    if (last->toolTip() != met) last->setToolTip(met);
    // An empty brush gives the row back its ordinary look, so a highlight disappears by itself at
    // a later refresh.
    QBrush background;
    // A run within the last 3000 ms takes precedence over the mark for the next event. The next
    // one is marked only while the scheduler is on.
    if (e.lastRun > 0 && nowMs - static_cast<qint64>(e.lastRun) < 3000)
      background = QColor(QStringLiteral("#7A4A00"));
    else if (i == nextIndex && s.data.enabled)
      background = QColor(QStringLiteral("#0B5D1E"));
    QBrush foreground;
    if (!e.enabled || !s.data.enabled) foreground = QColor(QStringLiteral("#6C757D"));
    // Each of the nine cells was created above, so item() can't return null here.
    for (int c = 0; c < 9; ++c) {
      QTableWidgetItem* item = table->item(i, c);
      if (item->background() != background) item->setBackground(background);
      if (item->foreground() != foreground) item->setForeground(foreground);
    }
  }
  // Ends before the selection is put right, which needs its own guard: the handler for a changed
  // selection doesn't look at this flag.
  loading = false;
  // The chosen event stays chosen where it moved; one that went leaves no
  // other row chosen.
  const int selected = selectedIndex();
  if (selected >= 0 && selected != table->currentRow()) {
    // Silences the table's own signals, not those of its selection model, so the view still
    // follows. The earlier state is restored in case signals were blocked already.
    const bool blocked = table->blockSignals(true);
    table->selectRow(selected);
    table->blockSignals(blocked);
  } else if (selected < 0 && table->selectionModel()->hasSelection()) {
    const bool blocked = table->blockSignals(true);
    table->clearSelection();
    table->blockSignals(blocked);
  }
  // Comes last, when the rows and the selection are settled.
  anchor.keep();
}

// Fills the editor from the stored event. Setters that would report a change are wrapped in
// blockers, because their handlers would write the shown value back. Time, function, value and
// note are skipped while they have the focus, so a refresh doesn't overwrite what the operator is
// typing.
void SchedulerWindow::refreshEditor() {
  const int i = selectedIndex();
  const bool has = i >= 0;
  // Includes the tool row's Run Now, Duplicate and Remove, which need a selected event as much as
  // the editor's fields do.
  for (QWidget* w : std::initializer_list<QWidget*>{
           enabledBox, timeEdit, plusMinute, repeatBox, dateEdit, daysRow, functionBox, inputBox,
           valueEdit, noteEdit, editorRun, runInfo, runBtn, duplicateBtn, removeBtn})
    w->setEnabled(has);
  hint->setVisible(!has);
  makeLocal->setVisible(has && sched().data.events[i].origin.remote());
  if (!has) {
    title->setText(QStringLiteral("Event"));
    runInfo->clear();
    return;
  }
  const SchedEvent e = sched().data.events[i];
  title->setText(QStringLiteral("Event %1").arg(i + 1));
  {
    const QSignalBlocker b(enabledBox);
    enabledBox->setChecked(e.enabled);
  }
  if (!timeEdit->hasFocus()) {
    const QSignalBlocker b(timeEdit);
    const QTime t = parseEventTime(QString::fromStdString(e.time));
    // A stored time that can't be read appears as 12:00. The blocker keeps this a display value,
    // and the event's text stays as it is.
    timeEdit->setTime(t.isValid() ? t : QTime(12, 0));
  }
  {
    const QSignalBlocker b(repeatBox);
    selectStoredValue(repeatBox, QString::fromStdString(e.repeat));
  }
  {
    const QSignalBlocker b(dateEdit);
    const QDate d = QDate::fromString(QString::fromStdString(e.date), QStringLiteral("yyyy-MM-dd"));
    // Likewise, a missing or unreadable date appears as today without being stored.
    dateEdit->setDate(d.isValid() ? d : sched().wallNow().date());
  }
  // The hidden fields keep their stored values, which are there again when the repeat is switched
  // back.
  form->setRowVisible(dateEdit, e.repeat == "Once");
  form->setRowVisible(daysRow, e.repeat == "Days");
  for (int n = 1; n <= 7; ++n) {
    const bool on = std::find(e.days.begin(), e.days.end(), n) != e.days.end();
    const QSignalBlocker b(dayButtons[n - 1]);
    dayButtons[n - 1]->setChecked(on);
    dayButtons[n - 1]->setOn(on);
  }
  if (!functionBox->hasFocus()) {
    const QSignalBlocker b(functionBox);
    functionBox->setCurrentText(QString::fromStdString(e.function));
  }
  // Left alone while the list is open, or the entries would change under the operator's pointer.
  if (!inputBox->view()->isVisible()) fillInputs(inputBox, e.input, QStringLiteral("(none)"));
  // Notes which inputs the list was filled for; the store handler compares against it to decide on
  // the next refresh.
  inputsSig = inputsSignature();
  const QString value = QString::fromStdString(e.value), note = QString::fromStdString(e.note);
  if (!valueEdit->hasFocus() && valueEdit->text() != value) valueEdit->setText(value);
  if (!noteEdit->hasFocus() && noteEdit->text() != note) noteEdit->setText(note);
  refreshHeader();
}

// Updates the live texts: the on/off button, clock, banner and the run times in the editor. It
// runs on each timer tick, so a widget is touched only when its text or state differs.
void SchedulerWindow::refreshHeader() {
  Scheduler& s = sched();
  const bool on = s.data.enabled;
  const QString text = on ? QStringLiteral("Scheduler ON") : QStringLiteral("Scheduler OFF");
  if (onOff->text() != text) onOff->setText(text);
  if (onOff->isOn() != on) onOff->setOn(on);
  const QDateTime now = s.wallNow();
  const QString time = QLocale(QLocale::English).toString(now.time(), QStringLiteral("HH:mm:ss"));
  if (clock->text() != time) clock->setText(time);
  // A negative index means that nothing is coming up. While the scheduler is off an event can
  // still be given here; the banner then shows it in grey with a note.
  const auto [index, when] = s.next();
  QString html;
  if (index < 0) {
    html = QStringLiteral("<span style='color:#7F8890'>No upcoming events</span>");
  } else {
    const qint64 ms = now.msecsTo(when);
    // Off comes first, whatever the time left. Otherwise exactly 60000 ms is already orange, and
    // 60001 ms is still green.
    const QString colour = !on           ? QStringLiteral("#7F8890")
                           : ms <= 60000 ? QStringLiteral("#FF9500")
                                         : QStringLiteral("#3CDC5A");
    // The label is text the operator can choose, so it is escaped. The values go in with a single
    // arg() call, which replaces the markers in one pass, so a "%3" within a label stays as typed.
    // Adding 999 ms rounds the countdown up: 1 ms left reads 00:00:01, and 00:00:00 appears when
    // the time is reached.
    html =
        QStringLiteral(
            "<span style='color:#7F8890'>NEXT</span>&nbsp; <b>%1</b>&nbsp; %2 &nbsp; "
            "<b style='color:%3;font-size:18px'>in %4</b>%5")
            .arg(whenText(when, now), Scheduler::label(s.data.events[index]).toHtmlEscaped(),
                 colour, countdownText(ms + 999),
                 on ? QString()
                    : QStringLiteral(" &nbsp;<span style='color:#FFB020'>(scheduler off)</span>"));
  }
  if (banner->text() != html) banner->setText(html);

  // The rest concerns the selected event's run times, which count down too and so are renewed
  // here, not in refreshEditor() alone.
  const int i = selectedIndex();
  if (i < 0) return;
  const SchedEvent& e = s.data.events[i];
  const QDateTime nxt = e.enabled ? Scheduler::nextOccurrence(e, now) : QDateTime();
  // An enabled event with no further occurrence is told apart from one that is switched off.
  const QString next = nxt.isValid() ? whenText(nxt, now)
                       : e.enabled   ? QStringLiteral("never (time passed)")
                                     : QStringLiteral("disabled");
  const QString in =
      nxt.isValid() ? QStringLiteral(" &nbsp;(in %1)").arg(countdownText(now.msecsTo(nxt) + 999))
                    : QString();
  const QString last = e.lastRun > 0 ? whenText(lastRunTime(e), now) : QStringLiteral("\u2014");
  QString info = QStringLiteral("Next run: <b>%1</b>%2<br>Last run: %3").arg(next, in, last);
  // Escaped because an error text may contain characters that rich text would read as markup.
  if (const QString met = s.lastError(e.id); !met.isEmpty())
    info += QStringLiteral(" &nbsp;<span style='color:#FF6B5B'>\u2717 %1</span>")
                .arg(met.toHtmlEscaped());
  if (runInfo->text() != info) runInfo->setText(info);
}

// Rebuilds the list from the log in the log's own order. The items show plain text, so labels and
// errors need no escaping here, unlike in the banner.
void SchedulerWindow::refreshHistory() {
  history->clear();
  const QLocale english(QLocale::English);
  for (const SchedLogEntry& entry : sched().log) {
    const QString mark =
        entry.ok ? QStringLiteral("  \u2713") : QStringLiteral("  \u2717 ") + entry.error;
    auto* item = new QListWidgetItem(
        QStringLiteral("%1   %2   %3%4%5")
            .arg(english.toString(entry.time.time(), QStringLiteral("HH:mm:ss")), entry.label,
                 entry.function, mark, entry.manual ? QStringLiteral("   (Run Now)") : QString()));
    item->setForeground(QColor(entry.ok ? QStringLiteral("#D8DADD") : QStringLiteral("#FF6B5B")));
    history->addItem(item);
  }
  // The placeholder is an ordinary item; the clear() at the top removes it when entries arrive.
  if (history->count() == 0) {
    auto* item = new QListWidgetItem(QStringLiteral("No events have fired yet."));
    item->setForeground(QColor(QStringLiteral("#7F8890")));
    history->addItem(item);
  }
}

}  // namespace brv::show
