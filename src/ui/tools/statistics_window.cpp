/*
 * Shows one table and one footer that the tabs share. The timer, a tab change, Refresh and Reset
 * all lead to refreshStatistics, which picks the table builder by the label of the current tab and
 * writes its result into the widgets. The labels added in openStatistics are therefore also keys,
 * and a renamed one has to change in both places.
 */
#include "ui/tools/statistics_window.h"

#include <QColor>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/kit/button.h"
#include "ui/kit/window.h"
#include "ui/main_window.h"
#include "ui/tools/rendergraph/render_graph_window.h"
#include "ui/tools/statistics_tabs.h"
#include "ui/tools/tool_windows.h"

namespace brv {

namespace {

QPointer<Window>& slot() {
  static QPointer<Window> window;
  return window;
}

// Copied by value into the signal handlers. It owns nothing: the widgets belong to the window, and
// the handlers are connected with that window as context, so they stop before the pointers go
// stale.
struct StatisticsView {
  Engine* engine;
  QTabBar* tabs;
  QTableWidget* table;
  QLabel* footer;
};

const char* const kLostTip =
    "This input's pictures arrive right on the output's frame times, so uneven output frames lose "
    "some (one picture shown twice, the next skipped).\nTurn on Input Settings ▸ General ▸ Frame "
    "Queue for it: every output frame then shows the next picture (up to one frame more latency).";

// Collects the data anew on each call. A label that matches none of the tests falls through to the
// NDI / OMT table.
void refreshStatistics(const StatisticsView& v) {
  const QString tab = v.tabs->tabText(v.tabs->currentIndex());
  stats::Table t;
  if (tab == "Overview")
    t = stats::overview(*v.engine);
  else if (tab == "SRT")
    t = stats::srt(*v.engine, stats::outputsStatsJson());
  else if (tab == "Encoders")
    t = stats::encoders(stats::outputsStatsJson());
  else if (tab == "Fill + Key")
    t = stats::fillKey(*v.engine);
  else
    t = stats::ndiOmt(*v.engine);
  // Different headers mean that another tab is shown. Only then are the columns set up again, so
  // widths the user has dragged survive the refresh each second.
  bool same = v.table->columnCount() == t.headers.size();
  for (int c = 0; same && c < v.table->columnCount(); ++c) {
    const QTableWidgetItem* header = v.table->horizontalHeaderItem(c);
    same = header && header->text() == t.headers[c];
  }
  if (!same) {
    v.table->clear();
    v.table->setColumnCount(int(t.headers.size()));
    v.table->setHorizontalHeaderLabels(t.headers);
    v.table->setRowCount(0);
    // The last column's width is left alone. Fill + Key has eight columns, and from the fourth on
    // they hold short figures, so those are narrower.
    for (int c = 0; c + 1 < int(t.headers.size()); ++c)
      v.table->setColumnWidth(c, tab == "Fill + Key" && c >= 3 ? 86 : 130);
  }
  fillTable(v.table, t.rows, QString());
  if (tab == "Overview") {
    for (int r = 0; r < v.table->rowCount(); ++r) {
      // Column 6 is "Queue" in the headers of stats::overview; a column inserted before it there
      // moves this index too.
      QTableWidgetItem* queue = v.table->item(r, 6);
      if (!queue) continue;
      if (queue->text().contains("lost to timing")) {
        queue->setForeground(QColor("#E08A00"));
        queue->setToolTip(QString::fromUtf8(kLostTip));
      } else {
        // An empty variant removes the colour an earlier refresh may have set, so the cell returns
        // to the default once the loss is over.
        queue->setData(Qt::ForegroundRole, QVariant());
        queue->setToolTip(queue->text());
      }
    }
  }
  // Setting the same text again would be needless work for a label that wraps and is checked every
  // second.
  if (v.footer->text() != t.footer) v.footer->setText(t.footer);
}

}  // namespace

QWidget* statisticsWindow() { return slot().data(); }

void openStatistics(Engine& engine, const QString& tab) {
  Window* w = raiseOrCreate(slot(), [] {
    return new Window("Statistics", 1010, 500, MainWindow::instance(), true);
  });
  // Without a window to fill the call ends here, so `tab` has an effect only when the contents are
  // built.
  if (!w) return;
  w->setSizeGripEnabled(true);
  QHBoxLayout* top = row();
  auto* tabs = new QTabBar;
  tabs->setExpanding(false);
  tabs->setDrawBase(false);
  for (const char* name : {"Overview", "SRT", "Encoders", "NDI / OMT", "Fill + Key"}) tabs->addTab(name);
  top->addWidget(tabs);
  top->addStretch(1);
  w->bodyLayout->addLayout(top);
  QTableWidget* table = makeTable({});
  table->setObjectName("statsTable");
  w->bodyLayout->addWidget(table, 1);
  auto* footer = new QLabel;
  footer->setObjectName("statsFooter");
  footer->setStyleSheet("color:#D8DADD;");
  footer->setWordWrap(true);
  w->bodyLayout->addWidget(footer);
  // The footer is a click target on the Overview tab alone, where it shows the render figures.
  linkRenderGraph(engine, footer, [tabs] { return tabs->tabText(tabs->currentIndex()) == "Overview"; });
  QPushButton* graph = w->addFooterButton("Render Graph", false, true);
  graph->setToolTip(
      "Every frame of the last 10 seconds: how long it took against the frame budget, flywheel and "
      "late frames, dropped pictures");
  QPushButton* refresh = w->addFooterButton("Refresh");
  QPushButton* reset = w->addFooterButton("Reset");
  reset->setToolTip("Restart counting the dropped frames of the Output and the inputs");
  // Holds the engine's address for the window's lifetime, so the engine has to outlive the window.
  const StatisticsView view{&engine, tabs, table, footer};

  QObject::connect(graph, &QPushButton::clicked, w, [&engine] { openRenderGraph(engine); });
  QObject::connect(table, &QTableWidget::cellClicked, w, [view](int r, int) {
    const QTableWidgetItem* first = view.table->item(r, 0);
    if (view.tabs->tabText(view.tabs->currentIndex()) == "Overview" && first &&
        first->text() == "Output")
      openRenderGraph(*view.engine);
  });
  // An unknown name leaves the first tab, Overview, selected. This runs before currentChanged is
  // connected, so the choice causes no refresh of its own; the call near the end fills the table
  // once.
  for (int i = 0; i < tabs->count(); ++i)
    if (tabs->tabText(i) == tab) {
      tabs->setCurrentIndex(i);
      break;
    }
  // The window is the timer's parent, so closing by destruction also ends the refreshes.
  auto* timer = new QTimer(w);
  timer->setInterval(1000);
  QObject::connect(timer, &QTimer::timeout, w, [view] { refreshStatistics(view); });
  QObject::connect(tabs, &QTabBar::currentChanged, w, [view] { refreshStatistics(view); });
  QObject::connect(refresh, &QPushButton::clicked, w, [view] { refreshStatistics(view); });
  // Refreshes at once, so the restarted counts show without waiting for the timer.
  QObject::connect(reset, &QPushButton::clicked, w, [view] {
    stats::reset(*view.engine);
    refreshStatistics(view);
  });
  timer->start();
  refreshStatistics(view);
  w->show();
}

}  // namespace brv
