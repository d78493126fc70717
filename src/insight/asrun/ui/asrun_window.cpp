// The As-Run Log window. It only reads the log; markers, clearing and
// options go through the log's own operations and the AddMarker function.
#include "insight/asrun/ui/asrun_window.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableView>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

#include "app/paths.h"
#include "engine/engine.h"
#include "insight/asrun/ui/asrun_dialogs.h"
#include "state/function_call.h"
#include "ui/kit/button.h"
#include "ui/kit/modal.h"
#include "ui/kit/toast.h"
#include "ui/kit/window.h"
#include "ui/main_window.h"

namespace brv::insight {

using asrun::Kind;
using asrun::Log;
using asrun::Range;

// ---- model ------------------------------------------------------------------

AsRunModel::~AsRunModel() = default;

// The table is flat: Qt also asks for the children of a cell, and a valid parent must then report
// none. columnCount follows the same rule.
int AsRunModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows.size());
}

int AsRunModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 6; }

QVariant AsRunModel::headerData(int section, Qt::Orientation orientation, int role) const {
  static const char* const names[] = {"Time", "Timecode", "Event", "Input", "Details", "Duration"};
  // Row headers and other roles fall through to an empty value. The upper limit must match the
  // number of names.
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 6)
    return QString::fromUtf8(names[section]);
  return {};
}

namespace {

// Input 0 means the event has no input number, so the title stands alone. Otherwise the title is
// inserted last, so that a "%1" inside it stays as written.
QString inputText(const asrun::Event& e) {
  const QString title = QString::fromStdString(e.title);
  return e.input == 0 ? title : QStringLiteral("%1 %2").arg(e.input).arg(title);
}

// `on` matters for overlays alone, where switching off gets a paler tone than switching on. Kinds
// without a case of their own share the grey default.
QColor kindColour(Kind kind, bool on) {
  switch (kind) {
    case Kind::Program: return QColor("#0A7A2A");
    case Kind::Overlay: return on ? QColor("#B35C00") : QColor("#8A6A40");
    case Kind::Recording:
    case Kind::Streaming:
    case Kind::ZiredAvazoz:
    case Kind::External: return QColor("#B00000");
    case Kind::FadeToBlack: return QColor("#333333");
    case Kind::Marker: return QColor("#1659B8");
    case Kind::Preset: return QColor("#6A2C91");
    default: return QColor("#5A6066");
  }
}

// Both filters must pass: the kind, where -1 accepts all, and the search text. The text may occur
// anywhere in four fields, including the effect, which has no column in the table. An input number
// must match as a whole, so "1" finds input 1 but does not find input 12 by its number.
bool matches(const asrun::Event& e, int kind, const QString& search) {
  if (kind != -1 && kind != static_cast<int>(e.kind)) return false;
  if (search.isEmpty()) return true;
  for (const std::string* text : {&e.event, &e.title, &e.details, &e.effect})
    if (QString::fromStdString(*text).contains(search, Qt::CaseInsensitive)) return true;
  return search == QString::number(e.input);
}

}  // namespace

// Cells are read live from the log. `rows` maps a visible row to an event index: with rows {3, 7},
// row 1 shows event 7.
QVariant AsRunModel::data(const QModelIndex& index, int role) const {
  const Log& log = Log::get();
  if (!index.isValid() || index.row() >= static_cast<int>(rows.size())) return {};
  const int k = rows[static_cast<std::size_t>(index.row())];
  // The log can shrink between two refreshes, for example when it is cleared, while `rows` still
  // holds the old indexes. Such rows stay blank until the next rebuild instead of reading past the
  // end.
  if (k < 0 || k >= static_cast<int>(log.events.size())) return {};
  const asrun::Event& e = log.events[static_cast<std::size_t>(k)];
  const int column = index.column();
  if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
    switch (column) {
      case 0:
        return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(e.time), Qt::LocalTime)
            .toString(QStringLiteral("HH:mm:ss.zzz"));
      // Timecode counts from the event's own origin, while the Time column shows the clock.
      case 1: return QString::fromStdString(log.timecode(e.time - e.origin));
      case 2: return QString::fromStdString(e.event);
      case 3: return inputText(e);
      case 4: return QString::fromStdString(e.details);
      case 5: {
        // `durations` and `open` are indexed by event, not by visible row, so `k` must be used
        // here even while a filter is active. A negative duration means the event has none and
        // leaves the cell empty.
        const auto at = static_cast<std::size_t>(k);
        if (at >= durations.size() || durations[at] < 0) return QString();
        QString text = QString::fromStdString(log.timecode(durations[at]));
        // The dot marks a duration that is still open; ForegroundRole below colours the same cells
        // green.
        if (at < open.size() && open[at]) text += QStringLiteral(" \u25CF");
        return text;
      }
      default: return {};
    }
  }
  if (role == Qt::FontRole && column == 2 && (e.kind == Kind::Program || e.kind == Kind::Marker)) {
    QFont bold;
    bold.setWeight(QFont::Bold);
    return bold;
  }
  if (role == Qt::ForegroundRole) {
    if (column == 1 && e.recording) return QColor("#C00000");
    if (column == 5 && static_cast<std::size_t>(k) < open.size() && open[static_cast<std::size_t>(k)])
      return QColor("#0A7A2A");
    if (column == 2) return kindColour(e.kind, e.on);
  }
  return {};
}

// Rebuilds the rows when the log's revision has changed or the caller insists, and otherwise
// updates the durations alone. The result tells refreshLog whether rows may have been added, which
// decides if it scrolls. Callers pass `full` after changing a filter, because that leaves the
// log's revision as it was.
bool AsRunModel::refresh(bool full) {
  const Log& log = Log::get();
  if (full || revision != static_cast<std::int64_t>(log.revision)) {
    // Everything the views can read must change between begin and end. A reset also clears the
    // selection in the table, which is why the lighter path below is used whenever the revision is
    // the same.
    beginResetModel();
    revision = static_cast<std::int64_t>(log.revision);
    rows.clear();
    // Indexes are added in log order, so the visible rows keep the order of the events.
    for (std::size_t i = 0; i < log.events.size(); ++i)
      if (matches(log.events[i], kindFilter, search)) rows.push_back(static_cast<int>(i));
    durations = log.durations(&open);
    endResetModel();
    return true;
  }
  // Durations of open events grow without a new revision, so they are fetched on every refresh.
  durations = log.durations(&open);
  // Only the Duration column is reported as changed. With no rows the last index would be row -1,
  // which is not a valid cell.
  if (!rows.empty())
    Q_EMIT dataChanged(index(0, 5), index(static_cast<int>(rows.size()) - 1, 5));
  return false;
}

// The selection arrives in no fixed order, so the copy is sorted to give the lines in table order.
// Cells come from data() and read as on screen; tabs and line breaks let them paste into a
// spreadsheet as columns and rows.
QString AsRunModel::copyRows(std::vector<int> selected) const {
  std::sort(selected.begin(), selected.end());
  QString text;
  for (int row : selected) {
    QStringList cells;
    for (int c = 0; c < 6; ++c) cells << data(index(row, c), Qt::DisplayRole).toString();
    text += cells.join(QLatin1Char('\t')) + QLatin1Char('\n');
  }
  return text;
}

// ---- window -----------------------------------------------------------------

namespace {

// Pointers to widgets owned by the window, copied by value into the signal handlers. The copies
// stay usable because the handlers are connected with the window as context and end with it.
struct AsRunView {
  QTableView* table = nullptr;
  AsRunModel* model = nullptr;
  QLabel* summary = nullptr;
  QComboBox* range = nullptr;
  QLabel* rangeLabel = nullptr;
  QStackedWidget* pages = nullptr;
  ScreenTimeView screen;
  Window* window = nullptr;
};

// Becomes null by itself when the window is deleted on closing, so openAsRunLog can tell an open
// window from a closed one.
QPointer<Window>& openWindow() {
  static QPointer<Window> window;
  return window;
}

// Brings the whole window up to date: table, summary, range line, title and, if visible, the
// Screen Time page. The timer runs it twice a second, and handlers call it for an immediate
// result.
void refreshLog(const AsRunView& view, bool full) {
  const Log& log = Log::get();
  // The scroll position must be read before the model refresh, as new rows move the maximum. Were
  // it read afterwards, a table that stood at the bottom would no longer seem to.
  QScrollBar* bar = view.table->verticalScrollBar();
  const int value = bar->value();
  const int maximum = bar->maximum();
  // The refresh must stay the first operand: with the order reversed, && would skip it whenever
  // the user has scrolled up. The table follows new events only if it was within two steps of the
  // bottom, so reading older rows is not interrupted.
  if (view.model->refresh(full) && value >= maximum - 2) view.table->scrollToBottom();

  const double now = log.now();
  // A last recording with an end of 0 or less is still running. The summary then counts from its
  // start, otherwise from the start of the session.
  if (!log.recordings.empty() && log.recordings.back().end <= 0)
    view.summary->setText(QStringLiteral("<span style='color:#FF5050;'>\u25CF REC</span> %1")
                              .arg(QString::fromStdString(
                                  log.timecode(now - log.recordings.back().start))));
  else
    view.summary->setText(QStringLiteral("Session ") +
                          QString::fromStdString(log.timecode(now - log.sessionStart)));

  const auto r = static_cast<Range>(view.range->currentData().toInt());
  // Receives the range really used. If it differs from the chosen one, the label explains that the
  // session stands in.
  Range actual = r;
  const auto [start, end] = log.range(r, &actual);
  const QString missing =
      actual == r ? QString()
                  : QStringLiteral(" \u2014 no %1 yet, the session is used")
                        .arg(r == Range::LastRecording ? QStringLiteral("recording")
                                                       : QStringLiteral("stream"));
  // Counts the whole log, so the label and title do not change with the filters.
  const auto count = static_cast<qulonglong>(log.events.size());
  view.rangeLabel->setText(QStringLiteral("%1 \u2013 %2 (%3)%4 \u00B7 %5 events \u00B7 %6 fps")
                               .arg(hhmmss(start), hhmmss(end), fmtDuration(end - start), missing)
                               .arg(count)
                               .arg(log.fps(), 0, 'f', 2));
  // Filling the page is skipped while it is hidden. The tab handler switches the page before it
  // calls refreshLog, so the page is filled as soon as it appears.
  if (view.pages->currentIndex() == 1) fillScreenTime(view.screen);
  view.window->setWindowTitle(QStringLiteral("As-Run Log (%1 event%2)")
                                  .arg(count)
                                  .arg(count == 1 ? QString() : QStringLiteral("s")));
}

// A pop-up menu whose bottom-left corner sits at the button's top-left.
QAction* runAbove(QMenu& menu, QWidget* button) {
  // The menu is not shown yet, so its height comes from the size hint. With a button at y = 600
  // and a menu 150 high, the menu starts at 450 and ends where the button begins.
  const QPoint at = button->mapToGlobal(QPoint(0, 0)) - QPoint(0, menu.sizeHint().height());
  return runMenu(menu, at);
}

void exportMenu(const AsRunView& view, QWidget* button) {
  // The menu lives on the stack and its actions end with it, when this function returns.
  QMenu menu(view.window);
  // Read when an action is triggered, so the export uses the range selected then.
  const auto range = [view] { return view.range->currentData().toInt(); };
  QWidget* window = view.window;
  // Makes the handler for one export kind. The handler keeps the bare pointer, so `kind` has to be
  // a string literal or something else that outlives the menu.
  const auto exporter = [window, range](const char* kind) {
    return [window, range, kind] { exportWithDialog(window, QString::fromUtf8(kind), range()); };
  };
  QObject::connect(menu.addAction(QStringLiteral("Log (CSV)...")), &QAction::triggered, window,
                   exporter("csv"));
  menu.addSeparator();
  QObject::connect(menu.addAction(QStringLiteral("Program Cuts: EDL (CMX 3600)...")),
                   &QAction::triggered, window, exporter("edl"));
  QObject::connect(menu.addAction(QStringLiteral("Program Cuts: FCPXML 1.9...")),
                   &QAction::triggered, window, exporter("fcpxml"));
  QObject::connect(menu.addAction(QStringLiteral("YouTube Chapters...")), &QAction::triggered,
                   window, [range] { openYouTubeChapters(range()); });
  QObject::connect(menu.addAction(QStringLiteral("Screen Time (CSV)...")), &QAction::triggered,
                   window, exporter("screentime"));
  menu.addSeparator();
  QObject::connect(menu.addAction(QStringLiteral("Copy Selected Rows")), &QAction::triggered,
                   window, [view] {
                     std::vector<int> rows;
                     // The indexes are visible rows, which is what copyRows expects; it also does
                     // the sorting.
                     for (const QModelIndex& i : view.table->selectionModel()->selectedRows())
                       rows.push_back(i.row());
                     QApplication::clipboard()->setText(view.model->copyRows(std::move(rows)));
                   });
  runAbove(menu, button);
}

// Adds a check mark for one option. `setter` changes a single field of a fresh copy of the
// options, so the others keep their current values.
void addOptionToggle(QMenu& menu, const AsRunView& view, const QString& text, bool state,
                     std::function<void(asrun::Options&, bool)> setter) {
  QAction* action = menu.addAction(text);
  action->setCheckable(true);
  // Set before connecting, otherwise opening the menu would count as a toggle and write the
  // options.
  action->setChecked(state);
  QObject::connect(action, &QAction::toggled, view.window, [view, setter](bool on) {
    asrun::Options options = asrun::options();
    setter(options, on);
    asrun::setOptions(options);
    // A full refresh is forced because the light one repaints the Duration column alone, while
    // drop-frame also changes the text in the Timecode column.
    refreshLog(view, true);
  });
}

void optionsMenu(const AsRunView& view, QWidget* button) {
  // A snapshot for the check marks and the folder name; the handlers read the options again before
  // they write.
  const asrun::Options options = asrun::options();
  QMenu menu(view.window);
  addOptionToggle(menu, view, QStringLiteral("Write Daily CSV File"), options.dailyCsv,
                  [](asrun::Options& o, bool on) { o.dailyCsv = on; });
  addOptionToggle(menu, view, QStringLiteral("Log API / Shortcut Functions"), options.logFunctions,
                  [](asrun::Options& o, bool on) { o.logFunctions = on; });
  addOptionToggle(menu, view, QStringLiteral("Drop-Frame Timecode (29.97 / 59.94)"),
                  options.dropFrame, [](asrun::Options& o, bool on) { o.dropFrame = on; });
  addOptionToggle(menu, view, QStringLiteral("Chapters Include Program Changes"),
                  options.chaptersProgram,
                  [](asrun::Options& o, bool on) { o.chaptersProgram = on; });
  menu.addSeparator();
  const QString folder = QString::fromStdString(options.exportFolder);
  QWidget* window = view.window;
  QObject::connect(
      menu.addAction(QStringLiteral("Export Folder: %1...")
                         .arg(folder.isEmpty() ? QStringLiteral("Recording Folder") : folder)),
      &QAction::triggered, window, [window, folder] {
        // The dialog starts in the current folder. An empty answer means it was cancelled and
        // leaves the option alone.
        const QString chosen = chooseDirectory(window, QStringLiteral("Export Folder"), folder);
        if (chosen.isEmpty()) return;
        asrun::Options o = asrun::options();
        o.exportFolder = chosen.toStdString();
        asrun::setOptions(o);
      });
  // Offered only when a folder is set. An empty exportFolder stands for the recording folder, so
  // clearing it is enough to go back.
  if (!folder.isEmpty())
    QObject::connect(menu.addAction(QStringLiteral("Use Recording Folder")), &QAction::triggered,
                     window, [] {
                       asrun::Options o = asrun::options();
                       o.exportFolder.clear();
                       asrun::setOptions(o);
                     });
  QObject::connect(menu.addAction(QStringLiteral("Open Daily Log Folder")), &QAction::triggered,
                   window, [] {
                     const QString daily = Paths::dataDir() + QStringLiteral("/asrun");
                     // The folder may not exist before a first daily file is written, and the
                     // desktop can open only an existing one. mkpath also creates missing parents
                     // and does nothing if the folder is there.
                     QDir().mkpath(daily);
                     QDesktopServices::openUrl(QUrl::fromLocalFile(daily));
                   });
  runAbove(menu, button);
}

}  // namespace

QWidget* asRunLogWindow() { return openWindow().data(); }

// Shows the one log window, building it if needed. "Screen Time" selects the second tab; any other
// name selects the first.
void openAsRunLog(const QString& tab) {
  if (Window* open = openWindow()) {
    open->raise();
    open->activateWindow();
    // The bar is found by the object name given below, so both strings must stay the same.
    // Changing its index emits currentChanged, which switches the page.
    auto* tabs = open->findChild<QTabBar*>(QStringLiteral("asrunTabs"));
    if (!tabs) return;
    tabs->setCurrentIndex(tab == QLatin1String("Screen Time") ? 1 : 0);
    return;
  }
  auto* window = new Window(QStringLiteral("As-Run Log"), 1040, 640, MainWindow::instance(), true);
  // Closing deletes the window with its widgets, model and timer, and clears the pointer in
  // openWindow.
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->setSizeGripEnabled(true);
  window->setMinimumSize(760, 420);
  openWindow() = window;

  AsRunView view;
  view.window = window;
  auto* header = new QHBoxLayout;
  header->setContentsMargins(0, 0, 0, 0);
  header->setSpacing(8);
  auto* tabs = new QTabBar;
  tabs->setObjectName(QStringLiteral("asrunTabs"));
  tabs->addTab(QStringLiteral("Log"));
  tabs->addTab(QStringLiteral("Screen Time"));
  tabs->setExpanding(false);
  tabs->setDrawBase(false);
  header->addWidget(tabs);
  header->addStretch(1);
  view.summary = new QLabel;
  view.summary->setStyleSheet(QStringLiteral("color:#D8DADD;font-weight:700;"));
  header->addWidget(view.summary);
  window->bodyLayout->addLayout(header);

  view.pages = new QStackedWidget;
  auto* logPage = new QWidget;
  auto* logLayout = new QVBoxLayout(logPage);
  logLayout->setContentsMargins(0, 0, 0, 0);
  logLayout->setSpacing(6);
  auto* filters = new QHBoxLayout;
  filters->setContentsMargins(0, 0, 0, 0);
  filters->setSpacing(6);
  filters->addWidget(new QLabel(QStringLiteral("Show")));
  auto* kinds = new QComboBox;
  kinds->addItem(QStringLiteral("All Events"), -1);
  // The item data carries the kind as an integer, with -1 for all, in the form that matches()
  // compares.
  for (Kind kind : asrun::allKinds())
    kinds->addItem(QString::fromStdString(asrun::kindName(kind)), static_cast<int>(kind));
  filters->addWidget(kinds);
  auto* search = new QLineEdit;
  search->setPlaceholderText(QStringLiteral("Search"));
  search->setClearButtonEnabled(true);
  search->setFixedWidth(180);
  filters->addWidget(search);
  filters->addStretch(1);
  auto* marker = new QLineEdit;
  marker->setPlaceholderText(QStringLiteral("Marker text (optional)"));
  marker->setFixedWidth(200);
  filters->addWidget(marker);
  auto* addMarker = new Btn(QStringLiteral("\u25C6 Add Marker"),
                            QStringLiteral("Add a marker at the current time (function AddMarker)"));
  addMarker->setMinimumWidth(110);
  filters->addWidget(addMarker);
  auto* clear = new Btn(QStringLiteral("Clear"), QStringLiteral("Clear the log (the daily CSV file is kept)"));
  clear->setMinimumWidth(64);
  filters->addWidget(clear);
  logLayout->addLayout(filters);

  view.table = new QTableView;
  view.table->setObjectName(QStringLiteral("asrunLog"));
  // setModel does not take ownership, so the table is made the model's parent to have it deleted
  // too.
  view.model = new AsRunModel(view.table);
  view.table->setModel(view.model);
  view.table->verticalHeader()->hide();
  view.table->verticalHeader()->setDefaultSectionSize(20);
  view.table->setSelectionBehavior(QAbstractItemView::SelectRows);
  view.table->setSelectionMode(QAbstractItemView::ExtendedSelection);
  view.table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view.table->setWordWrap(false);
  view.table->setAlternatingRowColors(true);
  view.table->setStyleSheet(QStringLiteral("QTableView{alternate-background-color:#F4F6F8;}"));
  view.table->horizontalHeader()->setStretchLastSection(false);
  view.table->setColumnWidth(0, 96);
  view.table->setColumnWidth(1, 96);
  view.table->setColumnWidth(2, 150);
  view.table->setColumnWidth(3, 190);
  view.table->setColumnWidth(5, 110);
  // Details takes the spare width, so the other columns keep their sizes. Stretching the last
  // section is switched off above to keep Duration at its own width.
  view.table->horizontalHeader()->setSectionResizeMode(4, QHeaderView::Stretch);
  logLayout->addWidget(view.table, 1);
  view.pages->addWidget(logPage);

  view.range = new QComboBox;
  fillRanges(view.range, 0);
  // Both pages share one range box. buildScreenTimePage does not set it, so it is assigned here,
  // before any handler copies `view`.
  view.screen.range = view.range;
  view.pages->addWidget(buildScreenTimePage(view.screen));
  window->bodyLayout->addWidget(view.pages, 1);

  auto* rangeRow = new QHBoxLayout;
  rangeRow->setContentsMargins(0, 0, 0, 0);
  rangeRow->setSpacing(6);
  rangeRow->addWidget(new QLabel(QStringLiteral("Export / report range")));
  rangeRow->addWidget(view.range);
  view.rangeLabel = new QLabel;
  view.rangeLabel->setStyleSheet(QStringLiteral("color:#AEB4BA;"));
  rangeRow->addWidget(view.rangeLabel, 1);
  window->bodyLayout->addLayout(rangeRow);

  Btn* exportButton = window->addFooterButton(QStringLiteral("Export \u25BE"), false, true);
  Btn* chapters = window->addFooterButton(QStringLiteral("YouTube Chapters..."), false, true);
  Btn* optionsButton = window->addFooterButton(QStringLiteral("Options \u25BE"), false, true);
  Btn* close = window->addFooterButton(QStringLiteral("Close"), true);

  // The handlers from here on copy `view`, so its fields must all be set by now; a pointer
  // assigned later would stay null in the copies. Tab and page numbers are the same, which ties
  // the order of addTab to that of addWidget.
  QObject::connect(tabs, &QTabBar::currentChanged, window, [view](int i) {
    view.pages->setCurrentIndex(i);
    refreshLog(view, false);
  });
  // A new filter does not change the log's revision, so the rebuild must be forced. The same goes
  // for the search below.
  QObject::connect(kinds, &QComboBox::activated, window, [view, kinds](int i) {
    view.model->kindFilter = kinds->itemData(i).toInt();
    refreshLog(view, true);
  });
  QObject::connect(search, &QLineEdit::textChanged, window, [view](const QString& t) {
    view.model->search = t.trimmed();
    refreshLog(view, true);
  });
  // Shared by the button and the Return key. The marker goes through the function engine, and a
  // failure is reported to the debug output without a message box.
  const auto mark = [view, marker] {
    FunctionCall call = makeCall("AddMarker", {}, marker->text().trimmed().toStdString());
    std::string error;
    if (!Log::get().engine().functions().tryExecute(call, &error))
      qWarning("AddMarker: %s", error.c_str());
    marker->clear();
    refreshLog(view, false);
  };
  QObject::connect(addMarker, &QPushButton::clicked, window, mark);
  QObject::connect(marker, &QLineEdit::returnPressed, window, mark);
  QObject::connect(clear, &QPushButton::clicked, window, [view] {
    if (!askYesNo(QStringLiteral("Clear the As-Run Log? The daily CSV file keeps every event."),
                  QStringLiteral("As-Run Log")))
      return;
    Log::get().clear();
    // Forced so that rows pointing at removed events go away at once.
    refreshLog(view, true);
  });
  QObject::connect(view.range, &QComboBox::activated, window, [view] {
    refreshLog(view, false);
    // refreshLog passes over a hidden Screen Time page, so it is filled here to match the new
    // range in either case.
    fillScreenTime(view.screen);
  });
  QObject::connect(exportButton, &QPushButton::clicked, window,
                   [view, exportButton] { exportMenu(view, exportButton); });
  QObject::connect(chapters, &QPushButton::clicked, window,
                   [view] { openYouTubeChapters(view.range->currentData().toInt()); });
  QObject::connect(optionsButton, &QPushButton::clicked, window,
                   [view, optionsButton] { optionsMenu(view, optionsButton); });
  QObject::connect(close, &QPushButton::clicked, window, &QWidget::close);
  // A child of the window, so it stops when the window is deleted.
  auto* timer = new QTimer(window);
  QObject::connect(timer, &QTimer::timeout, window, [view] { refreshLog(view, false); });
  timer->start(500);

  // Must come after the tab handler is connected: the signal is what switches the page, and an
  // earlier call would leave the Log page under the Screen Time tab.
  if (tab == QLatin1String("Screen Time")) tabs->setCurrentIndex(1);
  refreshLog(view, true);
  // Opens at the newest events, from where refreshLog keeps following new ones.
  view.table->scrollToBottom();
  window->show();
}

}  // namespace brv::insight
