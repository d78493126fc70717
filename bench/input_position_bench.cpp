// What one drag step in the Position page's box costs the GUI thread.
//
// With the Input Settings window open on its Position page (every other
// page built too), one drag step is: the move event and its edit, the
// store's change reaching the window and the refresh it runs, and the
// painting of the box and of the guide lines over the window's preview
// (each into an image of its size). It is timed against a bare store
// update of the same pan change, delivered the same way, in the same run
// (target: at most 5 times). The window system's flush of the window is
// timed apart and printed for information: with Mesa's software OpenGL it
// is a composition of the whole window, whatever changed in it.
// Run by hand (the window's monitors need OpenGL):
//   xvfb-run -a -s "-screen 0 1920x1080x24" ./build/bench/input_position_bench
#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <chrono>
#include <cstdio>
#include <vector>

#include "engine/engine.h"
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

// The store's change signal only (it is posted as a queued call), no
// painting and no flush.
void deliverStoreChange() { QCoreApplication::sendPostedEvents(&Store::get(), QEvent::MetaCall); }

void send(QWidget* w, QEvent::Type type, QPointF at) {
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent event(type, at, w->mapToGlobal(at), button, held, {});
  QApplication::sendEvent(w, &event);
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
  openInputSettings(Engine::get(), "k0", "General");
  InputSettingsWindow* w = inputSettingsWindow("k0");
  for (QPushButton* tab : w->tabButtons()) w->select(tab->text().trimmed());
  w->select("Position");
  settle();
  auto* box = w->findChild<PositionBox*>("positionBox");
  if (!box) {
    std::printf("no position box\n");
    return 1;
  }
  GLView* preview = w->preview();
  QImage boxImage(box->size() * box->devicePixelRatio(), QImage::Format_ARGB32_Premultiplied);
  boxImage.setDevicePixelRatio(box->devicePixelRatio());
  QImage previewImage(preview->size(), QImage::Format_ARGB32_Premultiplied);

  const int rounds = 300;
  std::vector<double> step, edit, bare, flush;
  const auto stepsBefore = w->stepsRun();
  send(box, QEvent::MouseButtonPress, QPointF(112, 63));
  settle();
  for (int i = 0; i < rounds; ++i) {
    const QPointF to(112 + (i % 40) - 20, 63 + (i % 20) - 10);
    auto start = Clock::now();
    send(box, QEvent::MouseMove, to);
    deliverStoreChange();
    edit.push_back(msSince(start));
    {
      QPainter painter(&boxImage);
      box->paint(painter);
    }
    {
      QPainter painter(&previewImage);
      if (preview->overlay) preview->overlay(painter, preview->videoRect());
    }
    step.push_back(msSince(start));
    start = Clock::now();
    settle();
    flush.push_back(msSince(start));
    start = Clock::now();
    store.updateInput("k1", [i](InputState& s) { s.positionMain.panX = (i % 40) / 100.0; }, true);
    deliverStoreChange();
    bare.push_back(msSince(start));
  }
  send(box, QEvent::MouseButtonRelease, QPointF(112, 63));
  settle();
  const double s = bench::median(step), b = bench::median(bare);
  std::printf("position drag step: median %.3f ms (%llu refresh steps ran in %d moves)\n", s,
              static_cast<unsigned long long>(w->stepsRun() - stepsBefore), rounds);
  std::printf("  of which the edit and the refresh of the shown page: median %.3f ms\n",
              bench::median(edit));
  std::printf("bare store update of the same change: median %.3f ms\n", b);
  std::printf("ratio %.2f (target at most 5)\n", b > 0 ? s / b : 0.0);
  std::printf("window system flush of the window after a step (not counted): median %.3f ms\n",
              bench::median(flush));
  return 0;
}
