// The monitoring windows' costs against their plain equivalents, in the
// same run: the Render Graph view painting a full frame log at 240 fps
// against filling the same bar rectangles with QPainter::fillRect, and a
// Statistics Overview refresh of 100 inputs (rows built and written into
// the table in place) against setting the same cells directly. Target: at
// most 3x each. Run with QT_QPA_PLATFORM=offscreen.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTableWidget>
#include <cstdio>

#include "app/store.h"
#include "bench_main.h"
#include "engine/engine.h"
#include "ui/tools/rendergraph/graph_view.h"
#include "ui/tools/statistics_tabs.h"
#include "ui/tools/tool_windows.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  using namespace brv;

  // A full log at 240 fps: 2032 frames over about 8.5 s.
  GraphView view(Engine::get());
  view.resize(1000, 360);
  view.nowNs = 20'000'000'000LL;
  for (int i = 0; i < 2032; ++i) {
    render::FrameRecord r;
    r.n = i;
    r.t = view.nowNs - std::int64_t(2031 - i) * 4'166'667;
    r.render = 1.5f + float(i % 7) * 0.2f;
    r.hooks = 0.4f;
    r.budget = 4.1667f;
    r.flags = i % 50 == 0 ? render::kFlywheel : 0;
    view.frames.push_back(r);
  }
  QImage target(view.size(), QImage::Format_ARGB32_Premultiplied);
  view.render(&target);  // builds the cached layer once
  const double graphMs = bench::medianMs(30, [&](int) { view.render(&target); });
  const double plainMs = bench::medianMs(30, [&](int) {
    QPainter p(&target);
    p.fillRect(target.rect(), QColor("#0E1216"));
    const double width = 911;
    for (const auto& r : view.frames) {
      const int x = 78 + int((1.0 - double(view.nowNs - r.t) / 1e10) * width);
      const int h = int((r.render + r.hooks) / 10.0 * 250);
      p.fillRect(QRect(x, 272 - h, 1, h), QColor("#3D9BE9"));
    }
  });

  // 100 inputs in the Statistics Overview.
  for (int i = 0; i < 100; ++i) {
    InputState input;
    input.key = "k" + std::to_string(i);
    input.title = "Camera " + std::to_string(i);
    input.type = "Colour";
    Store::get().production.inputs.push_back(input);
  }
  Store::get().renumber();
  std::unique_ptr<QTableWidget> table(makeTable({"Input", "Video", "Frame Rate", "Jitter (ms)",
                                                 "Source Dropped", "Renderer Dropped", "Queue",
                                                 "Audio"}));
  const double statsMs = bench::medianMs(30, [&](int) {
    const stats::Table t = stats::overview(Engine::get());
    fillTable(table.get(), t.rows, QString());
  });
  const stats::Table fixedRows = stats::overview(Engine::get());
  std::unique_ptr<QTableWidget> direct(makeTable(fixedRows.headers));
  direct->setRowCount(int(fixedRows.rows.size()));
  const double directMs = bench::medianMs(30, [&](int round) {
    for (int r = 0; r < int(fixedRows.rows.size()); ++r)
      for (int c = 0; c < 8; ++c) {
        QTableWidgetItem* item = direct->item(r, c);
        if (!item) direct->setItem(r, c, item = new QTableWidgetItem);
        item->setText(fixedRows.rows[size_t(r)][c] + (round % 2 ? "" : " "));
      }
  });
  std::printf("Render Graph paint, 2032 frames at 240 fps: %.2f ms; plain fillRect bars %.2f ms "
              "(%.2fx, target <= 3x)\n",
              graphMs, plainMs, graphMs / plainMs);
  std::printf("Statistics Overview refresh, 100 inputs: %.3f ms; setting the cells directly %.3f ms "
              "(%.2fx, target <= 3x)\n",
              statsMs, directMs, statsMs / directMs);
  return 0;
}
