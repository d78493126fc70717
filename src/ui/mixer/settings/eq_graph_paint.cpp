// Drawing the equaliser graph, and its context menu.
#include <QAction>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "audio/dsp/parametric_eq.h"
#include "ui/kit/modal.h"
#include "ui/mixer/settings/eq_graph.h"
#include "ui/mixer/settings/graph_style.h"

namespace brv {

namespace {

// Gives the menu its order. The strings are written into bands as their type, so they must keep
// the spellings that isGainType, isCutType and typeLabel compare with.
constexpr const char* kTypeValues[] = {"Bell",    "LowShelf", "HighShelf", "LowCut",
                                       "HighCut", "Notch",    "BandPass",  "TiltShelf"};
constexpr int kSlopeList[] = {6, 12, 18, 24, 36, 48};

QColor withAlpha(QColor c, int alpha) {
  c.setAlpha(alpha);
  return c;
}

}  // namespace

// What moves only with the size and the range: the background, both grids
// and their scales.
void EqGraph::paintBackdrop(QPainter& p) {
  // The painter works on the cached pixmap, so nothing drawn here may depend on bands, selection
  // or spectra: a change in those does not remake it.
  const QRectF P = plot();
  beginGraph(p, *this);
  const auto white = [](int alpha) { return QColor(255, 255, 255, alpha); };

  for (int freq : {20, 30, 40, 50, 60, 80, 100, 200, 300, 400, 500, 600, 800, 1000, 2000, 3000,
                   4000, 5000, 6000, 8000, 10000, 20000}) {
    p.setPen(white(freq == 100 || freq == 1000 || freq == 10000 ? 38 : 16));
    p.drawLine(QPointF(xOf(freq), P.top()), QPointF(xOf(freq), P.bottom()));
  }
  p.setPen(QColor("#7D8791"));
  const std::pair<int, const char*> labels[] = {{50, "50"},  {100, "100"}, {200, "200"},
                                                {500, "500"}, {1000, "1k"}, {2000, "2k"},
                                                {5000, "5k"}, {10000, "10k"}, {20000, "20k"}};
  for (const auto& [freq, text] : labels)
    p.drawText(QRectF(xOf(freq) - 16, P.bottom() + 3, 32, 14), Qt::AlignCenter, text);
  // These levels are fixed whatever the display range. At a range of 6 in a 220 px high widget,
  // +12 dB falls at y = 104 - 192 = -88, outside the pixmap.
  for (int d = -24; d <= 24; d += 6) {
    p.setPen(white(d == 0 ? 50 : 16));
    p.drawLine(QPointF(P.left(), yOf(d)), QPointF(P.right(), yOf(d)));
    p.setPen(QColor(d == 0 ? "#B8C0C8" : "#7D8791"));
    p.drawText(QRectF(0, yOf(d) - 7, 32, 14), Qt::AlignRight | Qt::AlignVCenter,
               QString("%1%2").arg(d > 0 ? "+" : "").arg(d));
  }
  // This scale belongs to the spectra, not to the curves: each third of the height is 30 dB,
  // matching the 90 dB span used in paint.
  p.setPen(QColor("#5B646D"));
  const char* scale[] = {"0", "-30", "-60", "-90"};
  for (int k = 0; k <= 3; ++k)
    p.drawText(QRectF(P.right() + 2, P.top() + P.height() * k / 3 - 7, 28, 14),
               Qt::AlignLeft | Qt::AlignVCenter, scale[k]);

}

// Stacks the picture from back to front: backdrop, spectra, curves, handles, text box. Backdrop
// and curves are kept as pixmaps, so a repaint for new spectra, which a tick can request about
// thirty times a second, need not draw them again.
void EqGraph::paint(QPainter& p) {
  const QRectF P = plot();
  const qreal ratio = p.device() ? p.device()->devicePixelRatioF() : 1.0;
  // Counted in device pixels: at a ratio of 2, a 420 by 220 widget needs 840 by 440. Setting the
  // ratio on the pixmap lets the drawing code keep to widget coordinates, and a change of ratio
  // changes the size and so remakes the pixmap.
  const QSize pixels = size() * ratio;
  if (backdrop_.size() != pixels || backdropRange_ != displayRange) {
    backdrop_ = QPixmap(pixels);
    backdrop_.setDevicePixelRatio(ratio);
    backdropRange_ = displayRange;
    // This painter ends with the block, before the pixmap is used as a source below.
    QPainter b(&backdrop_);
    paintBackdrop(b);
  }
  p.drawPixmap(0, 0, backdrop_);
  p.setRenderHint(QPainter::Antialiasing);
  QFont f = font();
  f.setPixelSize(10);
  p.setFont(f);

  p.save();
  p.setClipRect(P);
  const auto spectrumPoints = [&](const std::vector<float>& values) {
    std::vector<QPointF> points;
    const std::size_t n = values.size();
    double lastX = -1e9;
    for (std::size_t i = 1; i < n; ++i) {
      // Takes the n values as evenly spaced from 0 to 24 kHz: with 1024 of them, index 1 is about
      // 23.4 Hz. Index 0 would be 0 Hz, which has no place on a logarithmic axis, so the loop
      // starts at 1.
      const double freq = double(i) * 48000 / (2.0 * double(n));
      if (freq < 20 || freq > 20000) continue;
      const double x = xOf(freq);
      // Bins crowd together towards the high end, so those less than 1.5 px after the last point
      // are dropped.
      if (x - lastX < 1.5 && i != n - 1) continue;
      lastX = x;
      // Tilts the display by 4.5 dB per octave around 1 kHz: -40 dB at 2 kHz is drawn as -35.5, at
      // 500 Hz as -44.5. Levels above 0 or below -90 then stick to the plot's top or bottom.
      const double level = values[i] + 4.5 * std::log2(freq / 1000);
      points.emplace_back(x, P.top() + P.height() * std::clamp(-level, 0.0, 90.0) / 90);
    }
    return points;
  };
  if (showPost && !postSpectrum.empty()) {
    const std::vector<QPointF> points = spectrumPoints(postSpectrum);
    if (!points.empty()) {
      // Starts and ends on the bottom edge, so that closing the path fills the area under the
      // spectrum.
      QPainterPath area(QPointF(points.front().x(), P.bottom()));
      for (const QPointF& pt : points) area.lineTo(pt);
      area.lineTo(P.bottomRight());
      area.closeSubpath();
      QLinearGradient fill(0, P.top(), 0, P.bottom());
      fill.setColorAt(0, QColor(80, 160, 255, 110));
      fill.setColorAt(1, QColor(40, 90, 160, 30));
      p.fillPath(area, fill);
    }
  }
  if (showPre && !preSpectrum.empty()) {
    const std::vector<QPointF> points = spectrumPoints(preSpectrum);
    p.setPen(QColor(200, 210, 220, 70));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(points.data(), int(points.size()));
  }
  // Lifts the clip, so that handles at the plot's edge are drawn whole.
  p.restore();
  // updateCurves has to stand first: behind another condition that is true it would be skipped,
  // and paintCurves would use paths that no longer match the bands.
  if (updateCurves() || curvesLayer_.size() != pixels || layerSelected_ != selected ||
      layerHovered_ != hovered) {
    curvesLayer_ = QPixmap(pixels);
    curvesLayer_.setDevicePixelRatio(ratio);
    curvesLayer_.fill(Qt::transparent);
    layerSelected_ = selected;
    layerHovered_ = hovered;
    QPainter c(&curvesLayer_);
    c.setRenderHint(QPainter::Antialiasing);
    c.setClipRect(P);
    paintCurves(c);
  }
  p.drawPixmap(0, 0, curvesLayer_);

  QFont number = font();
  number.setPixelSize(9);
  number.setWeight(QFont::Bold);
  // Drawn in ascending order, so the last band lies on top, as hit expects.
  for (int j = 0; j < int(eq.bands.size()); ++j) {
    const EqBand& band = eq.bands[std::size_t(j)];
    const QPointF c = nodePos(band);
    const QColor fill = band.enabled ? bandColour(j) : QColor("#5C636B");
    p.setBrush(fill);
    p.setPen(j == selected ? QPen(Qt::white, 2) : QPen(fill.darker(160), 1));
    const QRectF circle(c.x() - 7, c.y() - 7, 14, 14);
    p.drawEllipse(circle);
    p.setFont(number);
    p.setPen(QColor("#101317"));
    p.drawText(circle, Qt::AlignCenter, QString::number(j + 1));
  }
  p.setFont(f);
  // A hovered band takes precedence over the selected one. The index can be out of date after a
  // deletion, hence the range check.
  const int shown = hovered >= 0 ? hovered : selected;
  if (shown >= 0 && shown < int(eq.bands.size())) {
    const EqBand band = drawable(eq.bands[std::size_t(shown)]);
    // 250 reads as "250 Hz", 1250 as "1.25k Hz".
    QString text = typeLabel(band.type) + "  " +
                   (band.freq < 1000 ? QString::number(band.freq, 'f', 0)
                                     : QString::number(band.freq / 1000, 'f', 2) + "k") +
                   " Hz";
    if (isGainType(band.type))
      text += QString("  %1%2 dB").arg(band.gain > 0 ? "+" : "").arg(band.gain, 0, 'f', 1);
    if (isCutType(band.type))
      text += QString("  %1 dB/oct").arg(band.slope);
    else
      text += QString("  Q %1").arg(band.q, 0, 'f', 2);
    const QPointF c = nodePos(band);
    const double a = QFontMetricsF(f).horizontalAdvance(text);
    // Centres the box on the handle with 6 px on either side of the text, then keeps it in the
    // plot. With 100 px of text, a handle at x = 380 and a right edge at 390, left goes from 324
    // back to 278.
    double left = c.x() - a / 2 - 6;
    left = left < P.left() ? P.left() : std::min(left, P.right() - a - 12);
    const QRectF box(left, std::max(c.y() - 30, P.top()), a + 12, 18);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(10, 12, 15, 210));
    p.drawRoundedRect(box, 3, 3);
    p.setPen(bandColour(shown));
    p.drawText(box, Qt::AlignCenter, text);
  }
  if (eq.bands.empty()) {
    p.setPen(QColor("#7D8791"));
    p.drawText(P, Qt::AlignCenter, "Double-click to add a band");
  }
}

// Each enabled band's curve (with the area of the selected or hovered one)
// and the summed curve.
void EqGraph::paintCurves(QPainter& p) {
  // Indexes bandCurves_ by band, so updateCurves must have run for the present settings.
  const QRectF P = plot();
  for (int j = 0; j < int(eq.bands.size()); ++j) {
    if (!eq.bands[std::size_t(j)].enabled) continue;
    const QPainterPath& path = bandCurves_[std::size_t(j)];
    const QColor colour = bandColour(j);
    if (j == selected || j == hovered) {
      // Works on a copy, so the kept path stays an open line. The copy returns along the 0 dB
      // line, which fills the area between curve and 0 dB.
      QPainterPath area = path;
      area.lineTo(P.right(), yOf(0));
      area.lineTo(P.left(), yOf(0));
      area.closeSubpath();
      p.fillPath(area, withAlpha(colour, j == selected ? 70 : 40));
    }
    p.setPen(QPen(withAlpha(colour, j == selected ? 220 : 120), 1.2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
  }
  // Stays visible in grey while the equaliser is off. With no band and no output gain there is
  // nothing to show.
  if (!eq.bands.empty() || eq.outputGain != 0) {
    p.setPen(QPen(QColor(eq.enabled ? "#FFE16B" : "#8A8F96"), 2.2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(sumCurve_);
  }
}

// The whole record is compared, so switching the equaliser on or off also returns true, and paint
// then redraws the layer with the other colour for the sum.
bool EqGraph::updateCurves() {
  const QRectF P = plot();
  if (curvesValid_ && curvesOf_ == eq && curvesSize_ == P.size() && curvesRange_ == displayRange)
    return false;
  curvesValid_ = true;
  curvesOf_ = eq;
  curvesSize_ = P.size();
  curvesRange_ = displayRange;
  const int N = std::max(int(P.width()), 200);
  // Lets curves run past the plot's edge, where the clip cuts them, instead of flattening along
  // it. At a range of 24 they stop at 36 dB.
  const double limit = 1.5 * displayRange;
  std::vector<double> xs(std::size_t(N) + 1), freqs(xs.size());
  for (int i = 0; i <= N; ++i) {
    xs[std::size_t(i)] = P.left() + P.width() * i / N;
    freqs[std::size_t(i)] = fOf(xs[std::size_t(i)]);
  }
  const auto pathOf = [&](const std::vector<double>& db) {
    QPainterPath path;
    for (std::size_t i = 0; i < xs.size(); ++i) {
      const QPointF pt(xs[i], yOf(std::clamp(db[i], -limit, limit)));
      if (i == 0)
        path.moveTo(pt);
      else
        path.lineTo(pt);
    }
    return path;
  };
  // The sum is the output gain plus the enabled bands' responses.
  std::vector<double> sum(xs.size(), eq.outputGain);
  // Disabled bands keep an empty path, so that the indexes stay equal to those of eq.bands.
  bandCurves_.assign(eq.bands.size(), QPainterPath());
  for (std::size_t j = 0; j < eq.bands.size(); ++j) {
    if (!eq.bands[j].enabled) continue;
    const EqBand band = drawable(eq.bands[j]);
    std::vector<double> db(xs.size());
    for (std::size_t i = 0; i < xs.size(); ++i) {
      db[i] = dsp::ParametricEq::bandResponseDb(band, freqs[i]);
      // Adds the unlimited response; clamping happens only in pathOf, so a steep cut and a boost
      // still sum correctly.
      sum[i] += db[i];
    }
    bandCurves_[j] = pathOf(db);
  }
  sumCurve_ = pathOf(sum);
  return true;
}

// Offers band actions over a handle, and view options plus adding a band elsewhere. The actions
// capture the index rather than a reference to the band, and check it again when they run, since
// the list may have changed.
void EqGraph::contextMenu(const QPoint& pos, int index) {
  QMenu menu;
  if (index >= 0 && index < int(eq.bands.size())) {
    select(index);
    const EqBand band = eq.bands[std::size_t(index)];
    for (const char* type : kTypeValues) {
      QAction* a = menu.addAction(typeLabel(type));
      a->setCheckable(true);
      a->setChecked(band.type == type);
      connect(a, &QAction::triggered, this, [this, index, type] {
        if (index >= int(eq.bands.size())) return;
        EqBand& b = eq.bands[std::size_t(index)];
        b.type = type;
        if (!isGainType(b.type)) b.gain = 0;
        update();
        Q_EMIT changed(eq);
        // The type decides which controls apply, so listeners to the selection are told although
        // the index is the same.
        Q_EMIT selectionChanged(index);
      });
    }
    if (isCutType(band.type)) {
      QMenu* slopes = menu.addMenu("Slope");
      for (int slope : kSlopeList) {
        QAction* a = slopes->addAction(QString("%1 dB/oct").arg(slope));
        a->setCheckable(true);
        a->setChecked(band.slope == slope);
        connect(a, &QAction::triggered, this, [this, index, slope] {
          if (index >= int(eq.bands.size())) return;
          eq.bands[std::size_t(index)].slope = slope;
          update();
          Q_EMIT changed(eq);
          Q_EMIT selectionChanged(index);
        });
      }
    }
    menu.addSeparator();
    QAction* enabled = menu.addAction("Enabled");
    enabled->setCheckable(true);
    enabled->setChecked(band.enabled);
    // Connected after setChecked, so setting the initial state does not count as an edit.
    connect(enabled, &QAction::toggled, this, [this, index](bool on) {
      if (index >= int(eq.bands.size())) return;
      eq.bands[std::size_t(index)].enabled = on;
      update();
      Q_EMIT changed(eq);
    });
    connect(menu.addAction("Delete Band"), &QAction::triggered, this, [this, index] {
      if (index >= int(eq.bands.size())) return;
      eq.bands.erase(eq.bands.begin() + index);
      // The index now belongs to the next band or to none, so the selection goes before listeners
      // see the new record.
      select(-1);
      Q_EMIT changed(eq);
    });
  } else {
    connect(menu.addAction("Add Band Here"), &QAction::triggered, this, [this, pos] {
      addBandAt(QPointF(pos));
      // addBandAt starts a drag, but here no button is held and no release would end it; the next
      // mouse move would carry the band along.
      dragging = -1;
    });
    menu.addSeparator();
    QAction* pre = menu.addAction("Show Pre-EQ Spectrum");
    pre->setCheckable(true);
    pre->setChecked(showPre);
    // The spectrum switches and the display range are view state outside EqSettings, so they do
    // not emit changed.
    connect(pre, &QAction::toggled, this, [this](bool on) { showPre = on; });
    QAction* post = menu.addAction("Show Post-EQ Spectrum");
    post->setCheckable(true);
    post->setChecked(showPost);
    connect(post, &QAction::toggled, this, [this](bool on) { showPost = on; });
    QMenu* range = menu.addMenu("Display Range");
    for (int r : {6, 12, 24, 30}) {
      QAction* a = range->addAction(QString::fromUtf8("±%1 dB").arg(r));
      a->setCheckable(true);
      a->setChecked(displayRange == r);
      // Both pixmaps notice the new range by comparison at the next paint; the gains of the bands
      // stay as they are.
      connect(a, &QAction::triggered, this, [this, r] {
        displayRange = r;
        update();
      });
    }
  }
  runMenu(menu, mapToGlobal(pos));
}

}  // namespace brv
