// What one drag step in the Position page's box costs the GUI thread.
//
// Prints, with the Input Settings window open on its Position page: one
// drag step (the move event, the edit, the refresh of the open pages and
// the repaint of the guide lines) against a bare store update of the same
// pan change, in the same run (target at most 5 times).
// Run by hand (the window's monitors need OpenGL):
//   xvfb-run -a -s "-screen 0 1920x1080x24" ./build/bench/input_position_bench
#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "app/store.h"
#include "bench_main.h"
#include "ui/inputsettings/input_settings_window.h"
#include "ui/inputsettings/position_box.h"
#include "ui/monitors/gl_view.h"

using namespace brv;

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void settle() {
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
}

void send(QWidget* w, QEvent::Type type, QPointF at) {
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent event(type, at, w->mapToGlobal(at), button, held, {});
  QApplication::sendEvent(w, &event);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  Store& store = Store::get();
  for (int i = 0; i < 20; ++i) {
    InputState in;
    in.key = "k" + std::to_string(i);
    in.title = "Input " + std::to_string(i);
    in.type = "Colour";
    store.production.inputs.push_back(in);
  }
  store.renumber();
  openInputSettings("k0", "General");
  InputSettingsWindow* w = inputSettingsWindow("k0");
  for (QPushButton* tab : w->tabButtons()) w->select(tab->text().trimmed());
  w->select("Position");
  settle();
  auto* box = w->findChild<PositionBox*>("positionBox");
  if (!box) {
    std::printf("no position box\n");
    return 1;
  }

  const int rounds = 300;
  std::vector<double> drag, dragOnly, bare;
  send(box, QEvent::MouseButtonPress, QPointF(112, 63));
  for (int i = 0; i < rounds; ++i) {
    const QPointF to(112 + (i % 40) - 20, 63 + (i % 20) - 10);
    auto start = Clock::now();
    send(box, QEvent::MouseMove, to);
    settle();
    dragOnly.push_back(msSince(start));
    w->preview()->repaint();
    drag.push_back(msSince(start));
    start = Clock::now();
    store.updateInput("k1", [i](InputState& s) { s.positionMain.panX = (i % 40) / 100.0; }, true);
    settle();
    bare.push_back(msSince(start));
  }
  send(box, QEvent::MouseButtonRelease, QPointF(112, 63));
  const double d = median(drag), b = median(bare);
  std::printf("position drag step: median %.3f ms\n", d);
  std::printf("  of which the edit and the refresh of the open pages: median %.3f ms\n",
              median(dragOnly));
  std::printf("bare store update of the same change: median %.3f ms\n", b);
  std::printf("ratio %.2f (target at most 5)\n", b > 0 ? d / b : 0.0);
  return 0;
}
