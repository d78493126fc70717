/*
 * Draws the compressor's transfer curve and a level history, about 30 times a second while
 * visible. Grids and scales are kept in a pixmap that is rebuilt when the size or pixel ratio
 * changes; the curve, threshold, knee band and meter readings are painted over it. Frame derives
 * both panels and the level mappings from the widget's size, so backdrop and moving parts line up.
 * Without detailed meters the curve still appears, and the history panel shows just its threshold
 * line.
 */
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <algorithm>

#include "audio/dsp/compressor.h"
#include "audio/engine/mixer.h"
#include "ui/mixer/settings/compressor_editor.h"
#include "ui/mixer/settings/graph_style.h"

namespace brv {

const audio::DetailedMeters* detailedMeters(const StripMeters* meters) {
  return dynamic_cast<const audio::DetailedMeters*>(meters);
}

CompressorGraph::CompressorGraph(QWidget* parent) : QWidget(parent) {
  setMinimumSize(460, 220);
  timer_ = new QTimer(this);
  connect(timer_, &QTimer::timeout, this, [this] {
    if (isVisible()) update();
  });
  timer_->start(33);
}

void CompressorGraph::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paint(p);
}

namespace {

// The transfer square T and the history panel H of a graph of this size,
// with the level-to-position mappings.
struct Frame {
  // s must be declared first: members are initialised in declaration order, T needs s and H needs
  // T. At 1000 x 260, s is min(360, 236) = 236, T spans 30 to 266 and H 288 to 960, leaving 40
  // pixels at the right for the scale and the reduction bar.
  double s;
  QRectF T, H;
  Frame(int w, int h)
      : s(std::min(0.36 * w, h - 24.0)),
        T(30, 8, s, s),
        H(T.right() + 22, 8, w - T.right() - 22 - 40, s) {}
  // Unlike y and yH this does not clamp: -60 is the left edge, 0 the right one, and a level
  // outside lands outside the square.
  double x(double d) const { return 30 + (d + 60) / 60 * s; }
  double y(double d) const { return T.bottom() - (std::clamp(d, -60.0, 0.0) + 60) / 60 * s; }
  double yH(double d) const { return H.top() + H.height() * std::clamp(-d, 0.0, 60.0) / 60; }
};

QColor white(int alpha) { return QColor(255, 255, 255, alpha); }

}  // namespace

// What does not move: the background, both grids, their scales and the
// unity line. Drawn once per size.
void CompressorGraph::paintBackdrop(QPainter& p) {
  const Frame g(width(), height());
  beginGraph(p, *this);
  p.setPen(white(18));
  for (int d = -60; d <= 0; d += 6) {
    p.drawLine(QPointF(g.x(d), g.T.top()), QPointF(g.x(d), g.T.bottom()));
    p.drawLine(QPointF(g.T.left(), g.y(d)), QPointF(g.T.right(), g.y(d)));
  }
  p.setPen(QColor("#7D8791"));
  for (int d = -60; d <= 0; d += 12) {
    p.drawText(QRectF(0, g.y(d) - 7, 26, 14), Qt::AlignRight | Qt::AlignVCenter,
               QString::number(d));
    p.drawText(QRectF(g.x(d) - 14, g.T.bottom() + 2, 28, 12), Qt::AlignCenter,
               QString::number(d));
  }
  p.setPen(QPen(white(40), 1, Qt::DashLine));
  p.drawLine(g.T.bottomLeft(), g.T.topRight());
  p.fillRect(g.H, QColor(0, 0, 0, 60));
  p.setPen(white(16));
  for (int k = 0; k <= 10; ++k) {
    const double yy = g.H.top() + g.H.height() * k / 10;
    p.drawLine(QPointF(g.H.left(), yy), QPointF(g.H.right(), yy));
  }
  p.setPen(QColor("#7D8791"));
  for (int k = 0; k <= 5; ++k) {
    const double yy = g.H.top() + g.H.height() * k / 5;
    p.drawText(QRectF(g.H.right() + 2, yy - 7, 36, 14), Qt::AlignLeft | Qt::AlignVCenter,
               QString::number(-12 * k));
  }
}

void CompressorGraph::paint(QPainter& p) {
  const qreal ratio = p.device() ? p.device()->devicePixelRatioF() : 1.0;
  // A new pixmap is 0 x 0, so the first paint builds it too. The size is in device pixels, so a
  // move to a screen with another ratio also causes a rebuild.
  if (backdrop_.size() != size() * ratio) {
    backdrop_ = QPixmap(size() * ratio);
    // Must come before the painter opens, so that paintBackdrop can draw in the widget's own
    // coordinates.
    backdrop_.setDevicePixelRatio(ratio);
    QPainter b(&backdrop_);
    paintBackdrop(b);
  }
  p.drawPixmap(0, 0, backdrop_);
  p.setRenderHint(QPainter::Antialiasing);
  QFont f = font();
  f.setPixelSize(10);
  p.setFont(f);
  const int w = width();
  const Frame g(width(), height());
  const QRectF& T = g.T;
  const QRectF& H = g.H;
  const auto x = [&g](double d) { return g.x(d); };
  const auto y = [&g](double d) { return g.y(d); };
  const auto yH = [&g](double d) { return g.yH(d); };
  if (settings.knee > 0) {
    // Threshold -10 and knee 6 shade -13 to -7 dB.
    const double left = x(settings.threshold - settings.knee / 2);
    const double right = x(settings.threshold + settings.knee / 2);
    p.fillRect(QRectF(left, T.top(), right - left, T.height()), QColor(240, 182, 58, 25));
  }
  p.setPen(QPen(QColor("#F0B63A"), 1, Qt::DotLine));
  p.drawLine(QPointF(x(settings.threshold), T.top()), QPointF(x(settings.threshold), T.bottom()));
  const auto curve = [&](double d) { return dsp::Compressor::curve(settings, d).outputDb; };
  QPainterPath path(QPointF(T.left(), y(curve(-60))));
  for (int i = 1; i <= 120; ++i) {
    const double d = -60 + i * 0.5;
    path.lineTo(x(d), y(curve(d)));
  }
  p.setPen(QPen(QColor(settings.enabled ? "#FFE16B" : "#8A8F96"), 2));
  p.setBrush(Qt::NoBrush);
  p.drawPath(path);
  const audio::DetailedMeters* detail = detailedMeters(meters.get());
  if (detail) {
    // x does not clamp, so a quieter input such as -90 dB is held at the left edge.
    const double in = std::max<double>(detail->compressor.inputDb.load(), -60);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(x(in) - 4, y(curve(in)) - 4, 8, 8));
    p.setBrush(Qt::NoBrush);
  }
  p.setPen(white(50));
  p.drawRect(T);

  p.setPen(QPen(QColor("#F0B63A"), 1, Qt::DotLine));
  p.drawLine(QPointF(H.left(), yH(settings.threshold)), QPointF(H.right(), yH(settings.threshold)));
  if (detail) {
    const dsp::CompressorMeter& m = detail->compressor;
    constexpr int kN = dsp::CompressorMeter::kHistory;
    const int n = m.historyIndex.load();
    QPainterPath input(H.bottomLeft()), output, reduction(H.topLeft());
    for (int j = 1; j <= kN; ++j) {
      // Walks the ring from the entry after historyIndex round to historyIndex itself, which lands
      // at the right edge. With 100 entries and n = 40, j = 1 reads entry 41 and j = 100 entry 40.
      const int at = (n + j) % kN;
      const double xx = H.left() + H.width() * (j - 1) / (kN - 1);
      input.lineTo(xx, yH(m.inputHistory[std::size_t(at)].load()));
      const QPointF out(xx, yH(m.outputHistory[std::size_t(at)].load()));
      // A fresh path starts at (0, 0); without moveTo the line would run in from the widget's
      // corner.
      if (j == 1)
        output.moveTo(out);
      else
        output.lineTo(out);
      const double r = std::clamp<double>(m.reductionHistory[std::size_t(at)].load(), 0, 30);
      // The reduction hangs from the top on the panel's 60 dB scale: 30 dB, the limit, reaches
      // half way down.
      reduction.lineTo(xx, H.top() + 0.5 * H.height() * r / 30);
    }
    input.lineTo(H.bottomRight());
    reduction.lineTo(H.topRight());
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(130, 140, 150, 70));
    p.drawPath(input);
    p.setBrush(QColor(230, 60, 60, 150));
    p.drawPath(reduction);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor("#4DA6FF"), 1.3));
    p.drawPath(output);
    const double gr = std::clamp<double>(m.reductionDb.load(), 0, 30);
    p.fillRect(QRectF(w - 12, H.top(), 8, H.height()), QColor("#0A0C0F"));
    // This bar uses its full height for 30 dB, twice the history's scale: 12 dB fills 40% of it.
    p.fillRect(QRectF(w - 12, H.top(), 8, H.height() * gr / 30), QColor("#E53C3C"));
    p.setPen(QColor("#E58C8C"));
    // The test keeps a negative zero out of the text when gr is 0.
    p.drawText(QRectF(H.left(), H.bottom() + 2, H.width(), 12), Qt::AlignRight,
               QString("GR %1 dB").arg(gr > 0 ? -gr : 0.0, 0, 'f', 1));
  }
  p.setPen(white(50));
  p.drawRect(H);
}

}  // namespace brv
