// One drag step of the Layer Designer's canvas over 10 layers (the hit test
// of the press, snapping, the store update and the canvas's painting into
// an image; the window system's flush of the window is not counted)
// against a bare Store::update that writes the same layers, in the same
// run; target: the step at most 5 times the bare update. Runs offscreen:
//   QT_QPA_PLATFORM=offscreen ./build/bench/layer_designer_bench
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QMouseEvent>
#include <chrono>
#include <cstdio>

#include "app/store.h"
#include "bench_main.h"
#include "state/production_state.h"
#include "ui/inputselect/layer_canvas.h"
#include "ui/inputselect/layer_geometry.h"

namespace {

using namespace brv;
using Clock = std::chrono::steady_clock;

constexpr int kLayers = 10;

void fillProduction() {
  Store::get().production = ProductionState();
  InputState in;
  in.key = "base";
  in.number = 1;
  in.type = "Colour";
  for (int i = 0; i < kLayers; ++i) {
    LayerState l;
    l.input = "layer" + std::to_string(i);
    layers::fitLayerToRect(l, QRectF(60.0 * i, 40.0 * i, 640, 360), QSizeF(1920, 1080), true);
    in.layers.push_back(l);
  }
  Store::get().production.inputs.push_back(in);
}

double ms(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

void mouse(QWidget& w, QEvent::Type type, QPointF p) {
  QMouseEvent e(type, p, p, Qt::LeftButton, type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                {});
  QApplication::sendEvent(&w, &e);
}

void BM_DragStepAgainstStoreUpdate(benchmark::State& state) {
  fillProduction();
  layers::Canvas canvas("base");
  canvas.resize(1280, 720);
  QImage image(1280, 720, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  std::vector<double> steps, edits, bares;
  int n = 0;
  for (auto _ : state) {
    // Press on the top layer, move a little, release: one drag step.
    const QPointF press(400 + 40.0 * 9, 230 + 26.0 * 9);
    auto t0 = Clock::now();
    mouse(canvas, QEvent::MouseButtonPress, press);
    mouse(canvas, QEvent::MouseMove, press + QPointF(3 + n % 5, 2));
    edits.push_back(ms(t0));
    {
      QPainter painter(&image);
      canvas.paint(painter);
    }
    steps.push_back(ms(t0));
    mouse(canvas, QEvent::MouseButtonRelease, press + QPointF(3 + n % 5, 2));
    const std::vector<LayerState> same = Store::get().production.inputs[0].layers;
    t0 = Clock::now();
    Store::get().update(
        [&](ProductionState& p) {
          for (InputState& in : p.inputs)
            if (in.key == "base") in.layers = same;
        },
        false);
    bares.push_back(ms(t0));
    ++n;
  }
  const double step = bench::median(steps), edit = bench::median(edits), bare = bench::median(bares);
  state.counters["step_ms"] = step;
  state.counters["edit_ms"] = edit;
  state.counters["bare_ms"] = bare;
  state.counters["ratio"] = step / std::max(bare, 1e-9);
  std::printf("drag step over %d layers: %.4f ms (without the repaint %.4f ms); bare Store::update: "
              "%.4f ms; ratio %.1f, without the repaint %.1f (target <= 5)\n",
              kLayers, step, edit, bare, step / std::max(bare, 1e-9), edit / std::max(bare, 1e-9));
}
BENCHMARK(BM_DragStepAgainstStoreUpdate)->Unit(benchmark::kMicrosecond)->Iterations(400);

}  // namespace

int main(int argc, char** argv) { return brv::bench::runBenchmarks<QApplication>(argc, argv); }
