// Export dialogs, the YouTube Chapters dialog and the Screen Time page.
#include "insight/asrun/ui/asrun_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <exception>

#include "ui/kit/button.h"
#include "ui/kit/modal.h"
#include "ui/kit/toast.h"
#include "ui/kit/window.h"
#include "ui/main_window.h"

namespace brv::insight {

using asrun::Log;
using asrun::Range;

// The fraction of a second is cut, not rounded: 3725900 ms gives 3725 s and so 01:02:05.
QString fmtDuration(double ms) {
  const auto s = static_cast<long long>(std::max(ms / 1000.0, 0.0));
  return QStringLiteral("%1:%2:%3")
      .arg(s / 3600, 2, 10, QLatin1Char('0'))
      .arg((s / 60) % 60, 2, 10, QLatin1Char('0'))
      .arg(s % 60, 2, 10, QLatin1Char('0'));
}

QString hhmmss(double ms) {
  return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(ms), Qt::LocalTime)
      .toString(QStringLiteral("HH:mm:ss"));
}

// Each item carries its range as an integer, which the readers cast back from currentData() to a
// Range. The loop relies on the three ranges having the values 0 to 2.
void fillRanges(QComboBox* combo, int current) {
  for (int r = 0; r < 3; ++r)
    combo->addItem(QString::fromStdString(asrun::rangeName(static_cast<Range>(r))), r);
  const int at = combo->findData(current);
  combo->setCurrentIndex(at < 0 ? 0 : at);
}

namespace {

// The log proposes the starting path from the base name and extension. Callers take an empty
// result as a cancelled dialog and write nothing.
QString askSavePath(QWidget* parent, const QString& title, const QString& base,
                    const QString& extension, const QString& filter) {
  const std::string start = Log::get().defaultPath(base.toStdString(), extension.toStdString());
  return chooseSaveFile(parent, title, QString::fromStdString(start), filter);
}

// Writes the text and toasts the path; a failure is shown, nothing toasted.
bool saveText(const QString& path, const std::string& text, QString* written) {
  // Log::write reports failure by throwing. It is caught here because the callers run inside Qt
  // event handlers, which exceptions must not pass through. On failure `written` keeps its old
  // value.
  try {
    *written = QString::fromStdString(Log::write(path.toStdString(), text));
    return true;
  } catch (const std::exception& e) {
    showError(QString::fromUtf8(e.what()), QStringLiteral("Brivane"));
    return false;
  }
}

// Plain pointers to widgets that the dialog owns. The struct is copied into the signal handlers,
// so it may go out of scope once the dialog is built, but its fields must be set before those
// copies are made.
struct ChaptersView {
  QComboBox* range = nullptr;
  QCheckBox* program = nullptr;
  QPlainTextEdit* text = nullptr;
  QLabel* info = nullptr;
};

// Rebuilds the list from the log. The dialog's timer calls it each second, and a change of range
// or of the check box calls it at once.
void refreshChapters(const ChaptersView& view) {
  const Log& log = Log::get();
  const auto r = static_cast<Range>(view.range->currentData().toInt());
  // The log writes the range it really used here. It differs from the requested one when there is
  // no recording or stream yet, and the info line then says so.
  Range actual = r;
  const auto [start, end] = log.range(r, &actual);
  const QString text = QString::fromStdString(log.chapters(r, view.program->isChecked()));
  // Setting the text resets the cursor, selection and scroll position. Without this comparison the
  // timer would undo a selection every second, even when no chapter had changed.
  if (view.text->toPlainText() != text) view.text->setPlainText(text);
  // Line breaks are counted as chapters, which holds as long as every chapter line ends with one.
  const auto n = text.count(QLatin1Char('\n'));
  const QString missing =
      actual == r ? QString()
                  : QStringLiteral(" \u2014 no %1 yet, using the session")
                        .arg(r == Range::LastRecording ? QStringLiteral("recording")
                                                       : QStringLiteral("stream"));
  // Each arg() call fills the lowest markers still left, so the calls must follow the order %1 to
  // %8. The call with five strings fills %3 to %7 in one pass.
  view.info->setText(
      QStringLiteral("%1 chapter%2 \u00B7 %3 %4 \u2013 %5 (%6)%7\nPaste into the video description: "
                     "the first chapter starts at 00:00, chapters are at least %8 s long; "
                     "YouTube needs three or more.")
          .arg(n)
          .arg(n == 1 ? QString() : QStringLiteral("s"))
          .arg(QString::fromStdString(asrun::rangeName(actual)), hhmmss(start), hhmmss(end),
               fmtDuration(end - start), missing)
          .arg(asrun::options().chapterGap, 0, 'f', 0));
}

// The QPointer turns null by itself when the dialog is deleted on closing, so the next opening
// builds a new one instead of touching a dead window.
QPointer<Window>& chaptersDialog() {
  static QPointer<Window> dialog;
  return dialog;
}

}  // namespace

// The kind is used twice: the table gives the dialog its title, file name and filter, and the
// chain of comparisons below picks the generator. A new kind needs both, since a listed kind
// without its own branch ends up as Screen Time.
void exportWithDialog(QWidget* parent, const QString& kind, int range) {
  struct Kind {
    const char* kind;
    const char* title;
    const char* base;
    const char* extension;
    const char* filter;
  };
  static const Kind kinds[] = {
      {"csv", "Export As-Run Log", "As-Run Log", "csv", "CSV (*.csv)"},
      {"edl", "Export EDL", "Program", "edl", "CMX 3600 EDL (*.edl)"},
      {"fcpxml", "Export FCPXML", "Program", "fcpxml", "Final Cut Pro XML (*.fcpxml)"},
      {"screentime", "Export Screen Time", "Screen Time", "csv", "CSV (*.csv)"},
  };
  const Kind* k = nullptr;
  for (const Kind& entry : kinds)
    if (kind == QLatin1String(entry.kind)) k = &entry;
  if (!k) return;
  const QString path = askSavePath(parent, QString::fromUtf8(k->title), QString::fromUtf8(k->base),
                                   QString::fromUtf8(k->extension), QString::fromUtf8(k->filter));
  const Log& log = Log::get();
  const auto r = static_cast<Range>(range);
  std::string text;
  // The CSV takes no range, while the other three exports are limited to `r`.
  if (kind == QLatin1String("csv")) text = log.csv();
  else if (kind == QLatin1String("edl")) text = log.edl(r);
  else if (kind == QLatin1String("fcpxml")) text = log.fcpxml(r);
  else text = log.screenTimeCsv(r);
  if (path.isEmpty()) return;
  QString written;
  if (saveText(path, text, &written)) showToast(QStringLiteral("Saved ") + written, 3500);
}

QWidget* youTubeChaptersDialog() { return chaptersDialog().data(); }

void openYouTubeChapters(int range) {
  if (Window* open = chaptersDialog()) {
    open->raise();
    open->activateWindow();
    return;
  }
  auto* dialog = new Window(QStringLiteral("YouTube Chapters"), 560, 520, MainWindow::instance(), true);
  // Closing deletes the dialog and with it the child widgets, the timer and the connections made
  // with the dialog as context.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setSizeGripEnabled(true);
  chaptersDialog() = dialog;

  ChaptersView view;
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  row->addWidget(new QLabel(QStringLiteral("Range")));
  view.range = new QComboBox;
  fillRanges(view.range, range);
  row->addWidget(view.range);
  row->addSpacing(10);
  view.program = new QCheckBox(QStringLiteral("Include program changes"));
  view.program->setChecked(asrun::options().chaptersProgram);
  row->addWidget(view.program);
  row->addStretch(1);
  dialog->bodyLayout->addLayout(row);

  view.text = new QPlainTextEdit;
  view.text->setReadOnly(true);
  QFont mono(QStringLiteral("Menlo"));
  mono.setStyleHint(QFont::Monospace);
  mono.setPixelSize(13);
  view.text->setFont(mono);
  dialog->bodyLayout->addWidget(view.text, 1);
  view.info = new QLabel;
  view.info->setWordWrap(true);
  view.info->setStyleSheet(QStringLiteral("color:#AEB4BA;"));
  dialog->bodyLayout->addWidget(view.info);

  Btn* copy = dialog->addFooterButton(QStringLiteral("Copy"));
  Btn* save = dialog->addFooterButton(QStringLiteral("Save..."));
  Btn* close = dialog->addFooterButton(QStringLiteral("Close"), true);

  QObject::connect(view.range, &QComboBox::activated, dialog, [view] { refreshChapters(view); });
  // Connected after setChecked above, so showing the stored state does not write it back. The
  // options are read afresh and one field is changed, which keeps the others as they are now.
  QObject::connect(view.program, &QCheckBox::toggled, dialog, [view](bool on) {
    asrun::Options options = asrun::options();
    options.chaptersProgram = on;
    asrun::setOptions(options);
    refreshChapters(view);
  });
  QObject::connect(copy, &QPushButton::clicked, dialog, [view] {
    QApplication::clipboard()->setText(view.text->toPlainText());
    showToast(QStringLiteral("Chapters copied to the clipboard"), 2500);
  });
  // The text is read after the file dialog returns, so the file gets what the box shows at that
  // moment.
  QObject::connect(save, &QPushButton::clicked, dialog, [view, dialog] {
    const QString path = askSavePath(dialog, QStringLiteral("Save YouTube Chapters"),
                                     QStringLiteral("Chapters"), QStringLiteral("txt"),
                                     QStringLiteral("Text (*.txt)"));
    if (path.isEmpty()) return;
    QString written;
    if (saveText(path, view.text->toPlainText().toStdString(), &written))
      showToast(QStringLiteral("Saved ") + path, 3500);
  });
  QObject::connect(close, &QPushButton::clicked, dialog, &QWidget::close);
  // As a child of the dialog the timer dies with it, so its handler cannot run on deleted widgets.
  auto* timer = new QTimer(dialog);
  QObject::connect(timer, &QTimer::timeout, dialog, [view] { refreshChapters(view); });
  timer->start(1000);

  refreshChapters(view);
  dialog->show();
}

// ---- Screen Time ----------------------------------------------------------

ScreenTimeChart::~ScreenTimeChart() = default;

namespace {

// Leaves the bars at least 40 pixels, as 434 of the width go to the name on the left and the
// figures on the right.
constexpr int kMinChartWidth = 474;

// An empty inputKey marks the row for time without an input. In the other rows the title is
// inserted last, so a title containing "%1" is not mistaken for a marker.
QString rowName(const asrun::ScreenTimeRow& row) {
  if (row.inputKey.empty()) return QStringLiteral("Black / Fade To Black");
  return QStringLiteral("%1  %2").arg(row.input).arg(QString::fromStdString(row.title));
}

}  // namespace

// Bars are scaled to the largest percentage, not to 100. At width 834 the longest bar is 400
// pixels, so rows of 50 % and 25 % get 400 and 200. A row out of range, or rows that are all at
// zero, give 0, which also avoids a division by zero.
int ScreenTimeChart::barLength(std::size_t i, int width) const {
  double most = 0;
  for (const auto& row : rows) most = std::max(most, row.percent);
  if (i >= rows.size() || most <= 0) return 0;
  const int longest = std::max(width, kMinChartWidth) - 434;
  return static_cast<int>(std::lround(rows[i].percent * longest / most));
}

void ScreenTimeChart::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The same lower limit as in barLength, so bars and their background agree in a narrow widget
  // and the background never gets a negative width.
  const int w = std::max(width(), kMinChartWidth);
  QFont font = painter.font();
  font.setPixelSize(12);
  painter.setFont(font);
  painter.fillRect(rect(), QColor("#0A0F14"));
  if (rows.empty()) {
    painter.setPen(QColor("#8C949C"));
    painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("Nothing on program in this range yet"));
    return;
  }
  const QFontMetrics metrics(font);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const asrun::ScreenTimeRow& row = rows[i];
    // Rows are 26 pixels apart below a margin of 8, so the third starts at 60. fillScreenTime uses
    // the same 26 for the chart's height; change both together.
    const int y = 8 + 26 * static_cast<int>(i);
    painter.setPen(QColor("#E6E8EA"));
    painter.drawText(QRect(8, y, 190, 20), Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(rowName(row), Qt::ElideRight, 190));
    // The full-length background goes first and the bar is painted over it.
    painter.fillRect(QRect(202, y + 2, w - 434, 16), QColor("#161C22"));
    // Black is grey even in first place. Green for row 0 means "longest" only because the rows
    // come sorted with the longest first.
    const QColor bar = row.inputKey.empty() ? QColor("#4A5058")
                       : i == 0             ? QColor("#2EA043")
                                            : QColor("#1F6FB0");
    // A row whose bar rounds to 0 still gets one visible pixel.
    painter.fillRect(QRect(202, y + 2, std::max(barLength(i, w), 1), 16), bar);
    painter.setPen(QColor("#AEB4BA"));
    // The bar area ends at w - 232, so the figures start 10 pixels after it.
    painter.drawText(QRect(w - 222, y, 220, 20), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("%1  \u00B7  %2 %  \u00B7  %3\u00D7")
                         .arg(fmtDuration(row.onAirMs))
                         .arg(row.percent, 0, 'f', 1)
                         .arg(row.shots));
  }
}

// Sets the table and chart of `view` but not its range box. The caller must set that before the
// first fillScreenTime, which reads it. The page has no parent until the caller adds it to a
// layout or stack.
QWidget* buildScreenTimePage(ScreenTimeView& view) {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  view.table = new QTableWidget(0, 6);
  view.table->setHorizontalHeaderLabels({QStringLiteral("Input"), QStringLiteral("On Program"),
                                         QStringLiteral("%"), QStringLiteral("Appearances"),
                                         QStringLiteral("Longest Shot"),
                                         QStringLiteral("Average Shot")});
  view.table->verticalHeader()->hide();
  view.table->verticalHeader()->setDefaultSectionSize(20);
  view.table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view.table->setSelectionBehavior(QAbstractItemView::SelectRows);
  view.table->setColumnWidth(0, 240);
  for (int c = 1; c < 6; ++c) view.table->setColumnWidth(c, 110);
  view.table->horizontalHeader()->setStretchLastSection(true);
  layout->addWidget(view.table, 1);
  auto* area = new QScrollArea;
  // The chart follows the width of the area, and the area scrolls once the chart's minimum height
  // no longer fits.
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  area->setStyleSheet(QStringLiteral("QScrollArea{background:#0A0F14;border:1px solid #2E3740;}"));
  view.chart = new ScreenTimeChart;
  view.chart->setObjectName(QStringLiteral("screenTimeChart"));
  view.chart->setMinimumHeight(60);
  area->setWidget(view.chart);
  layout->addWidget(area, 1);
  return page;
}

// Table and chart are filled from one result, so they show the same moment. While the page is
// visible this runs with every refresh of the log window, hence the care below to change as little
// as possible.
void fillScreenTime(const ScreenTimeView& view) {
  const Log& log = Log::get();
  const auto r = static_cast<Range>(view.range->currentData().toInt());
  Range actual = r;
  const auto [start, end] = log.range(r, &actual);
  std::vector<asrun::ScreenTimeRow> rows = log.screenTime(start, end);
  QTableWidget* table = view.table;
  // Rows that remain keep their items, so the loop can reuse them; surplus rows are deleted with
  // theirs.
  table->setRowCount(static_cast<int>(rows.size()));
  for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
    const asrun::ScreenTimeRow& row = rows[static_cast<std::size_t>(i)];
    // The average is the time on air divided by the appearances: 90 s in 3 shots gives 00:00:30. A
    // row without shots shows zero instead of dividing by it.
    const QString cells[6] = {
        rowName(row),
        fmtDuration(row.onAirMs),
        QString::number(row.percent, 'f', 1),
        QString::number(row.shots),
        fmtDuration(row.longestMs),
        fmtDuration(row.shots > 0 ? row.onAirMs / static_cast<double>(row.shots) : 0),
    };
    for (int c = 0; c < 6; ++c) {
      QTableWidgetItem* item = table->item(i, c);
      // Cells of a newly added row have no item yet. The table owns the item after setItem, so
      // nothing is freed here.
      if (!item) {
        item = new QTableWidgetItem;
        if (c > 0) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        table->setItem(i, c, item);
      }
      // Unchanged cells are left alone to spare the table needless updates.
      if (item->text() != cells[c]) item->setText(cells[c]);
    }
  }
  // The rows are moved out, so this must come after their last use for the table.
  view.chart->rows = std::move(rows);
  view.chart->setMinimumHeight(
      std::max(26 * static_cast<int>(view.chart->rows.size()) + 12, 60));
  view.chart->updateGeometry();
  // `rows` is a plain member, and assigning it does not repaint the chart by itself.
  view.chart->update();
}

}  // namespace brv::insight
