// The "Loudness Self-Test" window: runs the meter's self-test on a worker
// thread and lists every case with its expected and measured value.
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

#include "insight/loudness/loudness_config.h"
#include "insight/loudness/self_test.h"
#include "insight/loudness/ui/loudness_windows.h"
#include "ui/kit/button.h"
#include "ui/kit/window.h"
#include "ui/main_window.h"

namespace brv::insight {

namespace {

// What a run fills in; each part may be gone when the results arrive.
struct SelfTestView {
  QPointer<QTableWidget> table;
  QPointer<QLabel> status;
  QPointer<Btn> runAgain;
};

// Null again once the window is destroyed, which lets the next open build a new one.
QPointer<Window> gSelfTestWindow;

// Prints the results first, so a run still reports when the window was closed before it ended.
// Then it fills the table, sums up the passes and frees the button. It touches widgets, so it must
// run on the GUI thread.
void showResults(const SelfTestView& view, const std::vector<loud::SelfTestCase>& results) {
  loud::printSelfTest(results);
  if (!view.table) return;
  // The rows must exist before the items are set, as setItem ignores a row beyond the count. The
  // table owns the items it is given.
  view.table->setRowCount(static_cast<int>(results.size()));
  int passed = 0;
  for (int row = 0; row < static_cast<int>(results.size()); ++row) {
    const loud::SelfTestCase& c = results[static_cast<std::size_t>(row)];
    passed += c.pass ? 1 : 0;
    const QString cells[] = {QString::fromStdString(c.name), fmtCaseValue(c, c.expected),
                             fmtCaseValue(c, c.measured), fmtTolerance(c),
                             c.pass ? QStringLiteral("PASS") : QStringLiteral("FAIL")};
    for (int col = 0; col < 5; ++col) view.table->setItem(row, col, new QTableWidgetItem(cells[col]));
    QTableWidgetItem* result = view.table->item(row, 4);
    QFont font = result->font();
    font.setWeight(QFont::Bold);
    result->setFont(font);
    result->setForeground(QColor(c.pass ? "#0A7A2A" : "#C00000"));
  }
  if (view.status) {
    const bool all = passed == static_cast<int>(results.size());
    view.status->setText(QStringLiteral("%1 of %2 cases passed").arg(passed).arg(results.size()));
    view.status->setStyleSheet(QStringLiteral("color:%1;font-weight:700;")
                                   .arg((all ? okColour : overColour).name()));
  }
  if (view.runAgain) view.runAgain->setEnabled(true);
}

// Starts a run and returns at once; showResults ends it. The button stays disabled in between, so
// this window has one run going at a time. The view is copied into the callback, and its guarded
// pointers tell there whether the widgets still exist.
void runSelfTestInView(const SelfTestView& view) {
  if (!view.table) return;
  view.table->setRowCount(0);
  if (view.status) view.status->setText(QStringLiteral("Running..."));
  if (view.runAgain) view.runAgain->setEnabled(false);
  loud::runSelfTestAsync(
      [view](std::vector<loud::SelfTestCase> results) { showResults(view, results); });
}

}  // namespace

// Any value that is not finite gives "-inf", without a unit; the rest get three decimals and the
// unit of the case.
QString fmtCaseValue(const loud::SelfTestCase& c, double value) {
  if (!std::isfinite(value)) return QStringLiteral("-inf");
  return QStringLiteral("%1 %2").arg(QString::number(value, 'f', 3), QString::fromStdString(c.unit));
}

// Both tolerances are held as positive sizes and the signs are added here. Unequal ones print
// apart, 0.4 and 0.2 as "-0.4 / +0.2", and a lower one of zero is dropped. Equal ones share a sign
// and get a second decimal below 0.1, since 0.01 would otherwise read as 0.0.
QString fmtTolerance(const loud::SelfTestCase& c) {
  if (c.tolMinus != c.tolPlus) {
    if (c.tolMinus != 0)
      return QStringLiteral("-%1 / +%2").arg(QString::number(c.tolMinus, 'f', 1),
                                             QString::number(c.tolPlus, 'f', 1));
    return QStringLiteral("+%1").arg(QString::number(c.tolPlus, 'f', 1));
  }
  return QStringLiteral("\u00B1%1").arg(QString::number(c.tolPlus, 'f', c.tolPlus < 0.1 ? 2 : 1));
}

QWidget* loudnessSelfTestWindow() { return gSelfTestWindow.data(); }

// Opening also starts the first run. The window is shown before that, so the user sees
// "Running..." while the worker computes.
void openLoudnessSelfTest() {
  if (gSelfTestWindow) {
    gSelfTestWindow->raise();
    gSelfTestWindow->activateWindow();
    return;
  }
  auto* window =
      new Window(QStringLiteral("Loudness Self-Test"), 820, 560, MainWindow::instance(), true);
  gSelfTestWindow = window;
  window->setSizeGripEnabled(true);
  auto* description = new QLabel(
      QStringLiteral("Synthetic test signals after ITU-R BS.1770-4, EBU Tech 3341 (loudness, true "
                     "peak) and EBU Tech 3342 (loudness range) run through the same meter as the "
                     "live measurement."));
  description->setWordWrap(true);
  description->setStyleSheet(QStringLiteral("color:#AEB4BA;"));
  window->bodyLayout->addWidget(description);
  auto* table = new QTableWidget(0, 5);
  table->setObjectName(QStringLiteral("loudnessSelfTestTable"));
  table->setHorizontalHeaderLabels({QStringLiteral("Case"), QStringLiteral("Expected"),
                                    QStringLiteral("Measured"), QStringLiteral("Tolerance"),
                                    QStringLiteral("Result")});
  table->verticalHeader()->hide();
  table->verticalHeader()->setDefaultSectionSize(20);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Four widths for five columns: the last one, the result, stretches over what is left.
  const int widths[] = {380, 100, 100, 90};
  for (int i = 0; i < 4; ++i) table->setColumnWidth(i, widths[i]);
  table->horizontalHeader()->setStretchLastSection(true);
  window->bodyLayout->addWidget(table, 1);
  auto* status = new QLabel(QStringLiteral("Running..."));
  status->setObjectName(QStringLiteral("loudnessSelfTestStatus"));
  status->setStyleSheet(QStringLiteral("color:#E6E8EA;font-weight:700;"));
  window->bodyLayout->addWidget(status);
  Btn* again = window->addFooterButton(QStringLiteral("Run Again"));
  Btn* close = window->addFooterButton(QStringLiteral("Close"), true);
  // From here the widgets are held by guarded pointers; the button's handler and each run get
  // copies of them.
  const SelfTestView view{table, status, again};
  QObject::connect(again, &QPushButton::clicked, window, [view] { runSelfTestInView(view); });
  QObject::connect(close, &QPushButton::clicked, window, &QDialog::close);
  window->show();
  runSelfTestInView(view);
}

}  // namespace brv::insight
