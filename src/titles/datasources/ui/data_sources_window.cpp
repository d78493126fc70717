/*
 * Shows the production's data sources as tabs, with the selected table, its row controls and the
 * bindings from Title fields to columns. The store holds the truth: a control sends its change
 * through DataSources or a store update, and the store's change signal leads back to refreshView,
 * which brings the widgets in line with the records. Handlers work on a copy of the selected
 * source and name the record to change by its id. The grid and the bindings panel are costly to
 * build, so each keeps a fingerprint of what it shows and is rebuilt only when that differs. At
 * most one window exists at a time, reached through a guarded pointer.
 */
#include "titles/datasources/ui/data_sources_window.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabBar>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <optional>

#include "app/store.h"
#include "titles/datasources/data_source_records.h"
#include "titles/datasources/data_source_services.h"
#include "titles/datasources/data_sources.h"
#include "titles/datasources/table_shaping.h"
#include "titles/datasources/ui/data_source_editor.h"
#include "titles/datasources/ui/data_source_transfer.h"
#include "ui/kit/button.h"
#include "ui/kit/icons.h"
#include "ui/kit/modal.h"
#include "ui/kit/stored_choice.h"
#include "ui/kit/toast.h"
#include "ui/kit/window.h"
#include "ui/main_window.h"

namespace brv::datasources {
namespace {

// Limits only what the grid shows. With 6000 rows and index 5500 selected, the grid holds 5000
// rows and no selection, while the label reads "Row 5501 of 6000".
constexpr int kMaxGridRows = 5000;
const QColor kIconColour("#D8DADD");
const QString kGrey = "color:#AEB4BA;";

Btn* iconButton(const QString& name, const QString& tip) {
  auto* b = new Btn(QString(), tip);
  b->setIcon(icon(name, kIconColour, 16));
  return b;
}

QLabel* greyLabel(const QString& text) {
  auto* label = new QLabel(text);
  label->setStyleSheet(kGrey);
  return label;
}

QString compact(const json& value) { return QString::fromStdString(value.dump()); }

// The stored index may not fit the tables now loaded, so it is checked and null means there is no
// table to show. The pointer leads into `s` and is valid only as long as that record lives and its
// tables stay unchanged.
const DataTable* selectedTable(const DataSource& s) {
  if (s.selectedTable < 0 || s.selectedTable >= static_cast<int>(s.tables.size())) return nullptr;
  return &s.tables[s.selectedTable];
}

QSpinBox* reloadBox() {
  auto* box = new QSpinBox;
  box->setRange(0, 86400000);
  box->setSingleStep(1000);
  // Qt shows this text in place of the number at the box's minimum, so 0 reads as "Off".
  box->setSpecialValueText("Off");
  box->setToolTip("Reload interval: 0 = no automatic reload; the shortest interval is 1000 ms");
  return box;
}

// Widgets are filled with their signals blocked wherever a change would otherwise look like the
// operator's own. A new control whose handler edits the record needs the same care in refreshView,
// or showing a value would write it back.
class DataSourcesWindow : public Window {
 public:
  DataSourcesWindow() : Window("Data Sources", 1000, 620, MainWindow::instance(), true) {
    setSizeGripEnabled(true);
    hideFooter();
    DataSources::instance();
    buildTop();
    buildContent();
    buildEmpty();
    // Changes that concern run time only are passed over, so they cost no copy of the source and
    // no fingerprint comparison.
    connect(&Store::get(), &Store::changed, this, [this](const StoreChange& change) {
      if (!change.runTimeOnly()) refreshView();
    });
    // A load that failed says why here, not only in the log.
    DataSources::instance().onLoadEnded(this, [this](const std::string&) { refreshView(); });
    // The first fill has to follow the three build calls, because refreshView uses their widgets
    // without testing for null.
    refreshView();
  }

  void refreshView();
  // Joins the tab texts with "|" and marks the current one with "*", for example "News|*Scores".
  // The texts are those on screen, so the warning sign of a remote source is included.
  std::string tabNames() const {
    QStringList names;
    for (int i = 0; i < tabs_->count(); ++i)
      names << (i == tabs_->currentIndex() ? "*" : "") + tabs_->tabText(i);
    return names.join('|').toStdString();
  }

 private:
  void buildTop();
  void buildContent();
  void buildEmpty();
  QWidget* buildBindingsPanel();
  void refreshTable(const DataSource& s);
  void refreshBindings(const DataSource& s);

  std::optional<DataSource> currentSource();
  // Runs `fn` on the current source (a copy) when there is one.
  void withSource(const std::function<void(const DataSource&)>& fn) {
    if (const auto s = currentSource()) fn(*s);
  }
  // The copy serves only to find the id. The change itself runs on the record that
  // DataSources::edit passes in, so it is not lost with the copy.
  void edit(const std::function<void(DataSource&)>& change) {
    withSource([&](const DataSource& s) { DataSources::instance().edit(s.id, change, true); });
  }
  void showAddMenu(QWidget* button);
  void deleteSource();
  void matchNames();
  void importSources();
  void exportSources();
  void removeAll();

  // Kept as an id and not as a tab position, so the selection stays on its source when the list
  // changes. It may be empty or name a removed source until currentSource replaces it.
  std::string selectedSourceId_;
  bool bindingsShown_ = true;
  // Describes what the grid was last filled with; refreshTable does nothing while it still
  // matches.
  QString tableFingerprint_;
  // The same for the bindings panel. Clearing it forces a rebuild the next time the panel is
  // shown.
  QString bindingsFingerprint_;
  // The source the panel was last built for; the scroll position is carried over only when it is
  // the same one.
  std::string bindingsSourceId_;

  QTabBar* tabs_ = nullptr;
  QWidget* content_ = nullptr;
  QWidget* empty_ = nullptr;
  QComboBox* tableCombo_ = nullptr;
  QLabel* status_ = nullptr;
  QPushButton* fedButton_ = nullptr;
  // Shown for a source a remote caller brought in: the operator takes it over.
  QPushButton* makeLocal_ = nullptr;
  Btn* bindingsButton_ = nullptr;
  QTableWidget* grid_ = nullptr;
  QWidget* bindingsPanel_ = nullptr;
  QScrollArea* bindingsScroll_ = nullptr;
  Btn* autoNext_ = nullptr;
  Btn* loop_ = nullptr;
  Btn* pause_ = nullptr;
  QSpinBox* seconds_ = nullptr;
  QSpinBox* reload_ = nullptr;
  QLabel* rowLabel_ = nullptr;
};

void DataSourcesWindow::buildTop() {
  auto* top = new QHBoxLayout;
  top->setSpacing(6);
  Btn* add = iconButton("plus", "Add Data Source");
  connect(add, &QPushButton::clicked, this, [this, add] { showAddMenu(add); });
  top->addWidget(add);
  tabs_ = new QTabBar;
  tabs_->setExpanding(false);
  tabs_->setDrawBase(false);
  // An index below 0 means that no tab is left. refreshView blocks the tab bar's signals while it
  // syncs the tabs, so calling it from here does not lead back into this handler.
  connect(tabs_, &QTabBar::currentChanged, this, [this](int i) {
    if (i < 0) return;
    selectedSourceId_ = tabs_->tabData(i).toString().toStdString();
    refreshView();
  });
  top->addWidget(tabs_, 1);
  bodyLayout->addLayout(top);
}

void DataSourcesWindow::buildContent() {
  content_ = new QWidget;
  auto* layout = new QVBoxLayout(content_);
  layout->setContentsMargins(0, 0, 0, 0);

  auto* tools = new QHBoxLayout;
  tools->setSpacing(6);
  tools->addWidget(new QLabel("Table"));
  tableCombo_ = new QComboBox;
  tableCombo_->setFixedWidth(220);
  // activated comes only from the operator's choice, not from setCurrentIndex. The row goes back
  // to 0 because the old index belonged to another table, and apply runs after the edit so that it
  // works with the new table.
  connect(tableCombo_, &QComboBox::activated, this, [this](int i) {
    withSource([i](const DataSource& s) {
      DataSources::instance().edit(s.id, [i](DataSource& r) { r.selectedTable = i; r.selectedRow = 0; }, true);
      DataSources::instance().apply(s.id);
    });
  });
  tools->addWidget(tableCombo_);
  auto* settings = new QPushButton("Settings");
  connect(settings, &QPushButton::clicked, this, [this] {
    withSource([this](const DataSource& s) { editDataSource(this, s, false); });
  });
  tools->addWidget(settings);
  auto* remove = new QPushButton("Delete");
  connect(remove, &QPushButton::clicked, this, [this] { deleteSource(); });
  tools->addWidget(remove);
  auto* refresh = new QPushButton("Refresh");
  refresh->setToolTip("Reload data now");
  connect(refresh, &QPushButton::clicked, this, [this] {
    withSource([](const DataSource& s) {
      // An empty error means success and shows nothing. The callback captures nothing, so it does
      // not depend on this window still being open when the load ends.
      DataSources::instance().refresh(s.id, [](const QString& error) {
        if (!error.isEmpty()) showToast("Refresh failed: " + error, 2500);
      });
    });
  });
  tools->addWidget(refresh);
  status_ = greyLabel(QString());
  status_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  status_->setTextFormat(Qt::PlainText);
  tools->addWidget(status_, 1);
  fedButton_ = new QPushButton;
  fedButton_->hide();
  connect(fedButton_, &QPushButton::clicked, this, [this] {
    withSource([](const DataSource& s) {
      // The note is worked out again at the click, since the source may have changed since the
      // button was drawn, and its action may then be empty.
      const FedSourceNote note = fedSourceNote(s);
      if (note.action) note.action();
    });
  });
  tools->addWidget(fedButton_);
  makeLocal_ = new QPushButton("Make Local");
  makeLocal_->setToolTip(
      "This Data Source came from a remote caller and reads only what that caller may read. "
      "Make Local lets it read as yours.");
  makeLocal_->hide();
  connect(makeLocal_, &QPushButton::clicked, this, [this] {
    withSource([](const DataSource& s) {
      // The origin is changed before the refresh, so that the reload starts with the record
      // already local.
      DataSources::instance().edit(
          s.id, [](DataSource& r) { r.origin = CallOrigin::Local; }, true);
      DataSources::instance().refresh(s.id);
    });
  });
  tools->addWidget(makeLocal_);
  bindingsButton_ = new Btn("Bindings");
  connect(bindingsButton_, &QPushButton::clicked, this, [this] {
    bindingsShown_ = !bindingsShown_;
    // The panel is not rebuilt while hidden, so the fingerprint is dropped to get a fresh one when
    // it is shown again.
    bindingsFingerprint_.clear();
    refreshView();
  });
  tools->addWidget(bindingsButton_);
  layout->addLayout(tools);

  auto* middle = new QHBoxLayout;
  grid_ = new QTableWidget;
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid_->setSelectionMode(QAbstractItemView::SingleSelection);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->verticalHeader()->setDefaultSectionSize(20);
  grid_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // The current row is -1 when there is none. Comparing with the stored row keeps a selection that
  // is already in the record from being sent again.
  connect(grid_, &QTableWidget::itemSelectionChanged, this, [this] {
    const int r = grid_->currentRow();
    withSource([r](const DataSource& s) {
      if (r >= 0 && r != s.selectedRow) DataSources::instance().select(s.id, r);
    });
  });
  middle->addWidget(grid_, 1);
  middle->addWidget(buildBindingsPanel());
  layout->addLayout(middle, 1);

  auto* bottom = new QHBoxLayout;
  bottom->setSpacing(6);
  Btn* previous = iconButton("prev", "Previous Row");
  Btn* next = iconButton("next", "Next Row");
  connect(previous, &QPushButton::clicked, this,
          [this] { withSource([](const DataSource& s) { DataSources::instance().step(s.id, -1); }); });
  connect(next, &QPushButton::clicked, this,
          [this] { withSource([](const DataSource& s) { DataSources::instance().step(s.id, 1); }); });
  autoNext_ = new Btn("Auto Next", "Automatically move to the next row");
  connect(autoNext_, &QPushButton::clicked, this, [this] {
    edit([](DataSource& s) {
      // Switching on also ends a pause, so a source that was paused starts to advance at once;
      // switching off leaves the pause flag as it is.
      s.autoNext = !s.autoNext;
      if (s.autoNext) s.paused = false;
    });
  });
  seconds_ = new QSpinBox;
  seconds_->setRange(1, 86400);
  seconds_->setFixedWidth(60);
  // valueChanged also fires when code sets the value, which is why refreshView blocks this box and
  // the reload box while filling them.
  connect(seconds_, &QSpinBox::valueChanged, this,
          [this](int v) { edit([v](DataSource& s) { s.autoNextSeconds = v; }); });
  loop_ = new Btn("Loop", "Return to the first row after the last row");
  connect(loop_, &QPushButton::clicked, this, [this] { edit([](DataSource& s) { s.loop = !s.loop; }); });
  rowLabel_ = greyLabel(QString());
  pause_ = iconButton("pause", "Pause / resume Auto Next");
  connect(pause_, &QPushButton::clicked, this, [this] { edit([](DataSource& s) { s.paused = !s.paused; }); });
  reload_ = reloadBox();
  reload_->setFixedWidth(80);
  connect(reload_, &QSpinBox::valueChanged, this, [this](int v) { edit([v](DataSource& s) { s.updateMs = v; }); });
  bottom->addWidget(previous);
  bottom->addWidget(next);
  bottom->addWidget(autoNext_);
  bottom->addWidget(seconds_);
  bottom->addWidget(new QLabel("Seconds"));
  bottom->addWidget(loop_);
  bottom->addSpacing(8);
  bottom->addWidget(rowLabel_);
  bottom->addStretch(1);
  bottom->addWidget(pause_);
  bottom->addWidget(new QLabel("Update data every"));
  bottom->addWidget(reload_);
  bottom->addWidget(new QLabel("Milliseconds"));
  layout->addLayout(bottom);
  bodyLayout->addWidget(content_, 1);
}

// Builds only the frame and the empty scroll area; refreshBindings puts the rows in and replaces
// them as a whole.
QWidget* DataSourcesWindow::buildBindingsPanel() {
  bindingsPanel_ = new QWidget;
  bindingsPanel_->setFixedWidth(300);
  auto* layout = new QVBoxLayout(bindingsPanel_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* header = new QWidget;
  header->setStyleSheet("background:#1E2328;");
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(6, 2, 4, 2);
  headerRow->setSpacing(4);
  auto* title = new QLabel(QString::fromUtf8("Bindings  (Title field \u2192 Column)"));
  title->setStyleSheet("color:#fff;font-weight:600;");
  headerRow->addWidget(title, 1);
  auto* match = new QPushButton("Match Names");
  match->setToolTip(QString::fromUtf8(
      "Binds every Title field that has no column yet to the column of the same name (field "
      "i1.Text \u2192 column i1)"));
  connect(match, &QPushButton::clicked, this, [this] { matchNames(); });
  headerRow->addWidget(match);
  layout->addWidget(header);
  bindingsScroll_ = new QScrollArea;
  bindingsScroll_->setWidgetResizable(true);
  layout->addWidget(bindingsScroll_, 1);
  return bindingsPanel_;
}

void DataSourcesWindow::buildEmpty() {
  empty_ = new QWidget;
  auto* layout = new QVBoxLayout(empty_);
  layout->addStretch(1);
  auto* text = greyLabel(
      "No Data Sources. Click + to add an Excel/CSV, Google Sheets, JSON, RSS, Text or XML Data "
      "Source.");
  text->setAlignment(Qt::AlignCenter);
  layout->addWidget(text);
  auto* line = new QHBoxLayout;
  auto* add = new QPushButton("+  Add Data Source");
  connect(add, &QPushButton::clicked, this, [this, add] { showAddMenu(add); });
  line->addStretch(1);
  line->addWidget(add);
  line->addStretch(1);
  layout->addLayout(line);
  layout->addStretch(1);
  bodyLayout->addWidget(empty_, 1);
}

// Returns a copy, so a caller can change the store while still reading it. When the remembered id
// is not in the list, the first source is taken and remembered instead, so a call can move the
// selection; only an empty list gives no value.
std::optional<DataSource> DataSourcesWindow::currentSource() {
  const auto& list = Store::get().production.dataSources;
  for (const DataSource& s : list)
    if (s.id == selectedSourceId_) return s;
  if (list.empty()) return std::nullopt;
  selectedSourceId_ = list.front().id;
  return list.front();
}

// Can be called at any time and as often as needed, as it derives everything from the store and
// the members. The source is copied once at the start, and the table pointer taken further down
// leads into that copy.
void DataSourcesWindow::refreshView() {
  const auto& list = Store::get().production.dataSources;
  const auto source = currentSource();
  {
    // Without the block, adding a tab or setting the current one would run the currentChanged
    // handler, which would change the selection and call this method again.
    const QSignalBlocker block(tabs_);
    while (tabs_->count() > static_cast<int>(list.size())) tabs_->removeTab(tabs_->count() - 1);
    // Existing tabs are reused and relabelled: with three tabs and five sources two are added, and
    // with five tabs and three sources the last two were removed above.
    for (int i = 0; i < static_cast<int>(list.size()); ++i) {
      if (i >= tabs_->count()) tabs_->addTab(QString());
      // One a remote caller's production brought in says so: it reads only
      // what that caller may read.
      const bool remote = list[i].origin.remote();
      tabs_->setTabText(i, (remote ? QStringLiteral("\u26A0 ") : QString()) +
                               QString::fromStdString(list[i].name));
      tabs_->setTabToolTip(
          i, remote ? "Came " + QString::fromStdString(list[i].origin.label()) +
                          ": it reads only the files and web addresses that caller may read"
                    : QString());
      tabs_->setTabData(i, QString::fromStdString(list[i].id));
      if (source && list[i].id == source->id) tabs_->setCurrentIndex(i);
    }
  }
  content_->setVisible(source.has_value());
  empty_->setVisible(!source);
  // The controls below keep their old contents when there is no source; they are hidden with
  // content_.
  if (!source) return;
  const DataSource& s = *source;

  // While the operator has the list open it is left alone, so that its entries do not change under
  // the pointer.
  if (!tableCombo_->view()->isVisible()) {
    QStringList wanted;
    for (const DataTable& t : s.tables) wanted << QString::fromStdString(t.name);
    // The blank entry for a source without tables keeps the count at 1 or more. The clamp below
    // relies on that, since an upper bound of -1 would be below its lower bound of 0.
    if (wanted.isEmpty()) wanted << QString();
    const QSignalBlocker block(tableCombo_);
    QStringList held;
    for (int i = 0; i < tableCombo_->count(); ++i) held << tableCombo_->itemText(i);
    if (held != wanted) {
      tableCombo_->clear();
      tableCombo_->addItems(wanted);
    }
    const int index = std::clamp(s.selectedTable, 0, tableCombo_->count() - 1);
    if (tableCombo_->currentIndex() != index) tableCombo_->setCurrentIndex(index);
  }

  // The status line takes the first that applies: the last load error, the note's text, or the
  // type and location, as in "JSON · feed.json".
  const FedSourceNote note = fedSourceNote(s);
  QString status = QString::fromStdString(note.text);
  bool attention = note.attention;
  if (status.isEmpty()) {
    status = QString::fromStdString(s.type);
    if (!s.url.empty()) status += QString::fromUtf8(" \u00b7 ") + QString::fromStdString(s.url);
  }
  // Why the last load failed, and what the rows shown then are.
  if (const QString failed = DataSources::instance().lastError(s.id); !failed.isEmpty()) {
    status = (selectedTable(s) ? QStringLiteral("The last load failed, the rows are those loaded "
                                                "before: ")
                               : QStringLiteral("Not loaded: ")) +
             failed;
    attention = true;
  }
  status_->setText(status);
  // The label is set to plain text, but a tooltip interprets markup by itself, so the location is
  // escaped for it.
  status_->setToolTip(QString::fromStdString(s.url).toHtmlEscaped());
  status_->setStyleSheet(attention ? "color:#FFB300;font-weight:600;" : kGrey);
  fedButton_->setText(QString::fromStdString(note.actionLabel));
  fedButton_->setVisible(static_cast<bool>(note.action));
  makeLocal_->setVisible(s.origin.remote());

  bindingsButton_->setOn(bindingsShown_);
  bindingsPanel_->setVisible(bindingsShown_);

  // Has to run before the row is selected, because the check below uses the grid's row count for
  // the current table.
  refreshTable(s);
  const DataTable* table = selectedTable(s);
  {
    // Showing the stored row must not come back through itemSelectionChanged as a choice by the
    // operator, so both the grid and its selection model are blocked.
    const QSignalBlocker block(grid_);
    const QSignalBlocker blockSelection(grid_->selectionModel());
    if (table && s.selectedRow >= 0 && s.selectedRow < grid_->rowCount()) {
      grid_->selectRow(s.selectedRow);
      // refreshTable puts an item in each cell, even an empty one, so column 0 has an item to
      // scroll to whenever there is a column.
      if (grid_->columnCount() > 0) grid_->scrollToItem(grid_->item(s.selectedRow, 0));
    } else {
      grid_->clearSelection();
    }
  }

  autoNext_->setOn(s.autoNext);
  loop_->setOn(s.loop);
  pause_->setOn(s.paused);
  // A box with the focus is skipped, so that a refresh does not overwrite a number being typed.
  if (!seconds_->hasFocus()) {
    const QSignalBlocker block(seconds_);
    // A stored 2.5 shows as 2. A stored 0 or a value that is not finite gives 0, which the box
    // raises to its minimum of 1; with signals blocked, the record keeps its own value.
    seconds_->setValue(spinBoxValue(s.autoNextSeconds, 86400));
  }
  if (!reload_->hasFocus()) {
    const QSignalBlocker block(reload_);
    reload_->setValue(spinBoxValue(s.updateMs, 86400000));
  }
  const int rows = table ? static_cast<int>(table->rows.size()) : 0;
  // The stored row counts from 0 and the label from 1: index 0 of three rows reads "Row 1 of 3",
  // and an empty table reads "Row 0 of 0".
  rowLabel_->setText(QString("Row %1 of %2").arg(rows > 0 ? s.selectedRow + 1 : 0).arg(rows));
  refreshBindings(s);
}

// Fills the grid from the selected table or, without one, turns it into a single column whose
// header says why there is nothing to show.
void DataSourcesWindow::refreshTable(const DataSource& s) {
  const DataTable* table = selectedTable(s);
  const QString failed = DataSources::instance().lastError(s.id);
  // The error text is included because the header shows it when there is no table, so a new error
  // has to cause a rebuild.
  QString fingerprint =
      QString::fromStdString(s.id) + "|" + QString::number(s.selectedTable) + "|" + failed + "|";
  if (table) {
    fingerprint += QString::number(table->rows.size()) + compact(table->columns);
    if (!table->rows.empty()) fingerprint += compact(table->rows.front()) + compact(table->rows.back());
  }
  if (fingerprint == tableFingerprint_) return;
  tableFingerprint_ = fingerprint;
  const QSignalBlocker block(grid_);
  const QSignalBlocker blockSelection(grid_->selectionModel());
  // clear removes items and headers but keeps the table's dimensions, so both branches set the row
  // and column counts afterwards.
  grid_->clear();
  if (!table) {
    grid_->setRowCount(0);
    grid_->setColumnCount(1);
    QString header;
    // The order decides which message wins: a load error goes before the general "No data
    // loaded.", and the hint to open Settings is left for a source with no error and no location.
    if (s.type == "ScoreboardOCR")
      header = QString::fromUtf8("No values read yet: Tools \u25B8 Scoreboard OCR.");
    else if (!failed.isEmpty())
      header = "No data loaded: " + failed;
    else if (!s.url.empty() || s.type == "ZoomChat")
      header = "No data loaded.";
    else
      header = "No file or URL specified. Click Settings to configure this Data Source.";
    grid_->setHorizontalHeaderLabels({header});
    grid_->horizontalHeader()->setStretchLastSection(true);
    return;
  }
  // Undoes the stretching that the message header uses, as the same grid serves both cases.
  grid_->horizontalHeader()->setStretchLastSection(false);
  const int columns = static_cast<int>(table->columns.size());
  const int rows = std::min<int>(static_cast<int>(table->rows.size()), kMaxGridRows);
  grid_->setColumnCount(columns);
  grid_->setRowCount(rows);
  QStringList labels;
  for (const std::string& c : table->columns) labels << QString::fromStdString(c);
  grid_->setHorizontalHeaderLabels(labels);
  for (int r = 0; r < rows; ++r) {
    const auto& row = table->rows[r];
    // A row may be shorter than the column list: two values under four columns give two filled
    // cells and two empty ones.
    for (int c = 0; c < columns; ++c) {
      // Plain text in cells and tooltips: markup from a feed stays text.
      const QString text = c < static_cast<int>(row.size()) ? QString::fromStdString(row[c]) : QString();
      auto* item = new QTableWidgetItem(text);
      if (!text.isEmpty()) item->setToolTip(text.toHtmlEscaped());
      grid_->setItem(r, c, item);
    }
  }
}

// Builds one line with a column list for each Title field. The new panel is completed first and
// then swapped in whole.
void DataSourcesWindow::refreshBindings(const DataSource& s) {
  const DataTable* table = selectedTable(s);
  const json columns = table ? json(table->columns) : json::array();
  // The options are part of the fingerprint because they hold the bindings, so a binding changed
  // elsewhere, such as by matchNames, also leads to a rebuild.
  QString fingerprint = QString::fromStdString(s.id) + compact(columns) + compact(s.options);
  const auto& inputs = Store::get().production.inputs;
  for (const InputState& input : inputs) {
    if (input.type != "Title" || !input.gt) continue;
    fingerprint += "|" + QString::fromStdString(input.key) + "|" + QString::fromStdString(input.title);
    for (const TitleField& f : input.gt->fields) fingerprint += "|" + QString::fromStdString(f.name);
  }
  // While hidden, the new fingerprint is not stored, so changes made in the meantime are still
  // noticed when the panel is shown.
  if (!bindingsShown_ || fingerprint == bindingsFingerprint_) return;
  bindingsFingerprint_ = fingerprint;
  // Read before setWidget replaces the content. Another source starts at the top.
  const int scroll = bindingsSourceId_ == s.id ? bindingsScroll_->verticalScrollBar()->value() : 0;
  bindingsSourceId_ = s.id;

  auto* panel = new QWidget;
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(6, 6, 6, 6);
  bool any = false;
  const std::string sourceId = s.id;
  for (const InputState& input : inputs) {
    if (input.type != "Title" || !input.gt) continue;
    any = true;
    auto* header = new QLabel(QString("%1 %2").arg(input.number).arg(QString::fromStdString(input.title)));
    header->setTextFormat(Qt::PlainText);
    header->setStyleSheet("font-weight:700;");
    layout->addWidget(header);
    for (const TitleField& field : input.gt->fields) {
      if (field.type == "Color") continue;
      auto* line = new QHBoxLayout;
      line->setContentsMargins(8, 0, 0, 0);
      auto* name = new QLabel(QString::fromStdString(field.name));
      name->setTextFormat(Qt::PlainText);
      name->setToolTip(QString::fromStdString(field.name).toHtmlEscaped());
      line->addWidget(name, 1);
      auto* combo = new QComboBox;
      combo->setFixedWidth(130);
      combo->addItem("(None)", QString());
      if (table)
        for (const std::string& c : table->columns)
          combo->addItem(QString::fromStdString(c), QString::fromStdString(c));
      const std::string key = bindingKey(input.key, field.name);
      if (s.options.is_object()) {
        const auto it = s.options.find(key);
        // A missing key or a value that is not a string leaves the list on "(None)".
        if (it != s.options.end() && it->is_string()) {
          selectStoredValue(combo, QString::fromStdString(it->get<std::string>()));
        }
      }
      // The source's id is captured when the line is built, so the choice goes to the source this
      // panel belongs to and not to whichever is selected later.
      connect(combo, &QComboBox::activated, this, [combo, key, sourceId](int) {
        const std::string column = combo->currentData().toString().toStdString();
        DataSources::instance().edit(
            sourceId,
            [&](DataSource& r) {
              // Erasing or setting by key throws in the JSON library when the value is, for
              // instance, an array, so anything but an object is replaced first.
              if (!r.options.is_object()) r.options = json::object();
              // "(None)" carries an empty string as its data, and choosing it removes the key
              // instead of storing an empty column name.
              if (column.empty())
                r.options.erase(key);
              else
                r.options[key] = column;
            },
            true);
        DataSources::instance().apply(sourceId);
      });
      line->addWidget(combo);
      layout->addLayout(line);
    }
  }
  if (!any) {
    auto* hint = greyLabel("Add a Title input to bind its fields to columns of this Data Source.");
    hint->setWordWrap(true);
    layout->addWidget(hint);
  }
  layout->addStretch(1);
  bindingsScroll_->setWidget(panel);  // deletes the previous content
  panel->adjustSize();
  bindingsScroll_->verticalScrollBar()->setValue(scroll);
  // The new panel may not have its final height yet, and a scroll bar cuts a value to its present
  // range. The position is therefore set again from the event loop, by which time the bar may be
  // gone.
  QTimer::singleShot(0, bindingsScroll_, [bar = QPointer<QScrollBar>(bindingsScroll_->verticalScrollBar()), scroll] {
    if (bar) bar->setValue(scroll);
  });
}

void DataSourcesWindow::showAddMenu(QWidget* button) {
  QMenu menu(this);
  // Maps each action back to its type, so that the choice is not looked up by the menu's text.
  std::map<QAction*, QString> types;
  for (const QString& type : dataSourceTypes()) types[menu.addAction(type)] = type;
  menu.addSeparator();
  QAction* import = menu.addAction("Import");
  QAction* exportAll = menu.addAction("Export");
  QAction* removeAllAction = menu.addAction("Remove All");
  const bool any = !Store::get().production.dataSources.empty();
  exportAll->setEnabled(any);
  removeAllAction->setEnabled(any);
  QPointer<QWidget> guard(button);
  QAction* chosen = runMenu(menu, button->mapToGlobal(QPoint(0, button->height())));
  if (!chosen) return;
  if (chosen == import) return importSources();
  if (chosen == exportAll) return exportSources();
  if (chosen == removeAllAction) return removeAll();
  const auto it = types.find(chosen);
  if (it == types.end()) return;
  const QString id = editDataSource(this, newDataSource(it->second.toStdString()), true);
  if (id.isEmpty()) return;
  // The dialog's store update was handled while the previous id was still selected, so the new
  // source is selected here and the view refreshed again.
  selectedSourceId_ = id.toStdString();
  refreshView();
}

void DataSourcesWindow::deleteSource() {
  withSource([this](const DataSource& s) {
    const std::string id = s.id;
    // The production can change while the question is open. The callback looks the id up in the
    // store again and tells whether the source still exists.
    if (!askYesNoAbout(
            QString(
                "Are you sure you want to remove the %1 Data Source? All settings will be lost.")
                .arg(QString::fromStdString(s.name)),
            "Brivane",
            [id] {
              for (const DataSource& r : std::as_const(Store::get()).production.dataSources)
                if (r.id == id) return true;
              return false;
            },
            QString("The %1 Data Source is gone already").arg(QString::fromStdString(s.name))))
      return;
    // Removal goes by id, as a position noted before the question could now belong to another
    // source.
    Store::get().update([&id](ProductionState& p) { std::erase_if(p.dataSources, [&](const DataSource& r) { return r.id == id; }); },
                        true);
    // With no id remembered, the next currentSource call selects the first source that is left.
    selectedSourceId_.clear();
  });
}

void DataSourcesWindow::matchNames() {
  withSource([](const DataSource& s) {
    // Without a table there are no column names to compare, so nothing happens.
    if (!selectedTable(s)) return;
    // The namespace is needed: inside the class the plain name would find this member, which takes
    // no arguments.
    const auto pairs = datasources::matchNames(s, Store::get().production.inputs);
    if (pairs.empty()) {
      showToast("No unbound Title field has the name of a column", 2500);
      return;
    }
    DataSources::instance().edit(
        s.id,
        [&pairs](DataSource& r) {
          if (!r.options.is_object()) r.options = json::object();
          // All pairs go into one edit, so the record is changed once however many fields were
          // matched, and apply then runs once.
          for (const auto& [key, column] : pairs) r.options[key] = column;
        },
        true);
    DataSources::instance().apply(s.id);
    const int n = static_cast<int>(pairs.size());
    showToast(QString("Bound %1 field%2 by name").arg(n).arg(n == 1 ? "" : "s"), 2500);
  });
}

void DataSourcesWindow::importSources() { importDataSourcesFile(this); }

void DataSourcesWindow::exportSources() { exportDataSourcesFile(this); }

void DataSourcesWindow::removeAll() {
  if (!askYesNo("Are you sure you want to remove all Data Sources? All settings will be lost.")) return;
  Store::get().update([](ProductionState& p) { p.dataSources.clear(); }, true);
}

// The QPointer becomes null by itself when the window is deleted, which lets the functions below
// test for an open window and lets openDataSources create the next one.
QPointer<DataSourcesWindow>& current() {
  static QPointer<DataSourcesWindow> window;
  return window;
}

}  // namespace

void openDataSources() {
  if (current()) {
    current()->raise();
    current()->activateWindow();
    return;
  }
  current() = new DataSourcesWindow();
  current()->show();
}

QWidget* dataSourcesWindow() { return current().data(); }

// Gives an empty string when no window is open, and also when the open window has no tabs.
std::string dataSourceTabs() { return current() ? current()->tabNames() : std::string(); }

}  // namespace brv::datasources
