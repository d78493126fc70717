// What the Audio Settings graphs cost to paint.
//
// Prints: the equaliser graph with 24 bands, a 900 px plot and both
// spectra (while a band moves, and a tick where only the spectra move), and
// the compressor graph with its histories, each beside
// drawing the same polylines from arrays computed beforehand (target: at
// most 3 times as long). Medians of the rounds, in the same run.
// Run by hand: QT_QPA_PLATFORM=offscreen ./build/bench/audio_settings_graphs_bench
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <chrono>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "audio/dsp/compressor.h"
#include "audio/dsp/parametric_eq.h"
#include "audio/engine/mixer.h"
#include "bench_main.h"
#include "ui/mixer/settings/compressor_editor.h"
#include "ui/mixer/settings/eq_graph.h"

using namespace brv;

namespace {

void drawLines(QPainter& p, const std::vector<std::vector<QPointF>>& lines) {
  p.setRenderHint(QPainter::Antialiasing);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    p.setPen(QPen(EqGraph::bandColour(int(i)), 1.2));
    p.drawPolyline(lines[i].data(), int(lines[i].size()));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);

  EqGraph eq;
  eq.resize(966, 320);
  for (int i = 0; i < 24; ++i) {
    EqBand band;
    band.type = i % 3 == 0 ? "LowShelf" : "Bell";
    band.freq = 30 * std::pow(1.3, i);
    band.gain = (i % 5) - 2.0;
    eq.eq.bands.push_back(band);
  }
  eq.eq.enabled = true;
  for (int i = 0; i < 2048; ++i) {
    eq.preSpectrum.push_back(float(-40 - 20 * std::sin(i * 0.01)));
    eq.postSpectrum.push_back(float(-45 - 20 * std::cos(i * 0.013)));
  }
  QImage canvas(966, 320, QImage::Format_ARGB32_Premultiplied);
  // A band dragged: its curve and the sum change before every paint.
  const double eqMs = bench::medianMs(40, [&](int round) {
    eq.eq.bands[5].gain = (round % 2) ? 3.0 : 2.0;
    QPainter p(&canvas);
    eq.paint(p);
  });
  // The spectra alone move: the curves are drawn from the kept layer.
  const double eqTickMs = bench::medianMs(40, [&](int round) {
    std::rotate(eq.postSpectrum.begin(), eq.postSpectrum.begin() + (round % 7 + 1),
                eq.postSpectrum.end());
    QPainter p(&canvas);
    eq.paint(p);
  });
  // The same curves (24 bands and the sum at 901 points, two spectra at
  // about 600) drawn from arrays.
  std::vector<std::vector<QPointF>> eqLines;
  const QRectF P = eq.plot();
  const int N = int(P.width());
  for (int b = 0; b <= 24; ++b) {
    std::vector<QPointF> line;
    for (int i = 0; i <= N; ++i) {
      const double x = P.left() + P.width() * i / N;
      const double f = eq.fOf(x);
      const double db = b < 24 ? dsp::ParametricEq::bandResponseDb(eq.eq.bands[std::size_t(b)], f)
                               : dsp::ParametricEq::responseDb(eq.eq, f);
      line.emplace_back(x, eq.yOf(db));
    }
    eqLines.push_back(line);
  }
  for (const std::vector<float>* spectrum : {&eq.preSpectrum, &eq.postSpectrum}) {
    std::vector<QPointF> line;
    const std::size_t n = spectrum->size();
    double lastX = -1e9;
    for (std::size_t i = 1; i < n; ++i) {
      const double f = double(i) * 48000 / (2.0 * double(n));
      const double x = eq.xOf(f);
      if (f < 20 || f > 20000 || (x - lastX < 1.5 && i != n - 1)) continue;
      lastX = x;
      const double level = (*spectrum)[i] + 4.5 * std::log2(f / 1000);
      line.emplace_back(x, P.top() + P.height() * std::clamp(-level, 0.0, 90.0) / 90);
    }
    eqLines.push_back(line);
  }
  const double eqLinesMs = bench::medianMs(40, [&](int) {
    QPainter p(&canvas);
    p.fillRect(canvas.rect(), Qt::black);
    drawLines(p, eqLines);
  });
  std::printf("equaliser graph: paint while a band moves %.3f ms, the same polylines %.3f ms, "
              "ratio %.2fx (target at most 3x); a spectrum tick %.3f ms\n",
              eqMs, eqLinesMs, eqMs / eqLinesMs, eqTickMs);

  CompressorGraph comp;
  comp.resize(900, 300);
  comp.settings.enabled = true;
  comp.settings.ratio = 4;
  auto meters = std::make_shared<audio::DetailedMeters>();
  for (int i = 0; i < dsp::CompressorMeter::kHistory; ++i) {
    meters->compressor.inputHistory[std::size_t(i)] = float(-20 - 10 * std::sin(i * 0.05));
    meters->compressor.outputHistory[std::size_t(i)] = float(-24 - 8 * std::sin(i * 0.05));
    meters->compressor.reductionHistory[std::size_t(i)] = float(4 + 4 * std::sin(i * 0.05));
  }
  comp.meters = meters;
  QImage compCanvas(900, 300, QImage::Format_ARGB32_Premultiplied);
  const double compMs = bench::medianMs(100, [&](int) {
    QPainter p(&compCanvas);
    comp.paint(p);
  });
  std::vector<std::vector<QPointF>> compLines(4);
  for (int i = 0; i <= 120; ++i) {
    const double d = -60 + i * 0.5;
    compLines[0].emplace_back(30 + i * 2, 200 - dsp::Compressor::curve(comp.settings, d).outputDb);
  }
  for (int k = 1; k < 4; ++k)
    for (int i = 0; i < dsp::CompressorMeter::kHistory; ++i)
      compLines[std::size_t(k)].emplace_back(350 + i * 1.2, 20 + k * 40 + 10 * std::sin(i * 0.05));
  const double compLinesMs = bench::medianMs(100, [&](int) {
    QPainter p(&compCanvas);
    p.fillRect(compCanvas.rect(), Qt::black);
    drawLines(p, compLines);
  });
  std::printf("compressor graph: paint %.3f ms, the same polylines %.3f ms, ratio %.2fx "
              "(target at most 3x)\n",
              compMs, compLinesMs, compMs / compLinesMs);
  return 0;
}
