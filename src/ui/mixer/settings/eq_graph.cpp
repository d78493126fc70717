/*
 * Turns mouse and wheel input into edits of the graph's settings and converts between pixels,
 * hertz and decibels. An edit changes eq in place, requests a repaint and emits changed with the
 * whole record, while a new selection goes through select and emits selectionChanged. A press on a
 * handle starts a drag by setting dragging, the moves follow it and the release ends it.
 * Separately, a timer fetches the spectra to be drawn.
 */
#include "ui/mixer/settings/eq_graph.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "audio/engine/mixer.h"
#include "engine/mix/audio_types.h"

namespace brv {

namespace {

struct TypeName {
  const char* type;
  const char* label;
};
constexpr TypeName kTypes[] = {{"Bell", "Bell"},         {"LowShelf", "Low Shelf"},
                               {"HighShelf", "High Shelf"}, {"LowCut", "Low Cut"},
                               {"HighCut", "High Cut"},   {"Notch", "Notch"},
                               {"BandPass", "Band Pass"}, {"TiltShelf", "Tilt Shelf"}};
constexpr int kSlopes[] = {6, 12, 18, 24, 36, 48};
constexpr int kMaxBands = 24;

}  // namespace

EqGraph::EqGraph(QWidget* parent) : QWidget(parent) {
  setMinimumSize(420, 220);
  // Without tracking, move events come only while a button is held, and hovering would go
  // unnoticed.
  setMouseTracking(true);
  setFocusPolicy(Qt::ClickFocus);
  timer_ = new QTimer(this);
  connect(timer_, &QTimer::timeout, this, &EqGraph::tick);
  timer_->start(33);
}

EqGraph::~EqGraph() {
  // The meters are shared and can outlive the graph, and no later tick will clear the flag.
  if (meters) meters->analyzerOn.store(false);
}

// Colours repeat after eight bands. The second modulo is for negative indexes: -1 % 8 is -1 in
// C++, adding 8 gives 7, the last colour.
QColor EqGraph::bandColour(int index) {
  static const char* const colours[] = {"#FF5A5A", "#FFB13D", "#F5E447", "#7BE36B",
                                        "#3DD6C6", "#4DA6FF", "#8C7BFF", "#E86BE8"};
  return QColor(colours[((index % 8) + 8) % 8]);
}

QString EqGraph::typeLabel(const std::string& type) {
  for (const TypeName& t : kTypes)
    if (type == t.type) return t.label;
  return "Bell";
}

bool EqGraph::isGainType(const std::string& type) {
  return type == "Bell" || type == "LowShelf" || type == "HighShelf" || type == "TiltShelf";
}

bool EqGraph::isCutType(const std::string& type) { return type == "LowCut" || type == "HighCut"; }

// Finiteness is tested first because std::clamp lets a NaN through. An infinite frequency
// therefore becomes 20, not 20000.
EqBand EqGraph::drawable(const EqBand& band) {
  EqBand b = band;
  b.freq = std::isfinite(b.freq) ? std::clamp(b.freq, 20.0, 20000.0) : 20.0;
  b.q = std::isfinite(b.q) ? std::max(b.q, 0.1) : 0.1;
  if (!std::isfinite(b.gain)) b.gain = 0;
  return b;
}

// Leaves room for the scales: 36 px left, 30 right, 8 above and 20 below, so a 420 by 220 widget
// has a 354 by 192 plot. The four conversions below repeat the 36 and the 8 and must change with
// them.
QRectF EqGraph::plot() const { return QRectF(36, 8, width() - 66, height() - 28); }

// The axis spans three decades, hence the 3: 200 Hz gives log10(10) / 3, a third of the width,
// which is x = 154 in a 354 px plot.
double EqGraph::xOf(double f) const {
  return 36 + plot().width() * std::log10(std::clamp(f, 20.0, 20000.0) / 20) / 3;
}

double EqGraph::fOf(double x) const {
  const double t = (x - 36) / plot().width();
  if (t < 0) return 20;
  return 20 * std::pow(10.0, 3 * std::min(t, 1.0));
}

// 0 dB is the middle line. With a range of 24 and a 192 px plot, 12 dB lies at 8 + 96 - 48 = 56.
// Levels beyond the range are not clamped and fall outside the plot.
double EqGraph::yOf(double d) const {
  const double half = plot().height() / 2;
  return 8 + half - d / displayRange * half;
}

// Clamped, unlike yOf, so a drag past the edge stops at the display range.
double EqGraph::dbOf(double y) const {
  const double half = plot().height() / 2;
  return std::clamp(displayRange * (8 + half - y) / half, -displayRange, displayRange);
}

// Types without gain sit on the 0 dB line. A tilt shelf of 6 dB sits at 3 dB, and mouseMoveEvent
// doubles the level again to match.
QPointF EqGraph::nodePos(const EqBand& stored) const {
  const EqBand band = drawable(stored);
  double g = 0;
  if (band.type == "TiltShelf")
    g = band.gain / 2;
  else if (isGainType(band.type))
    g = band.gain;
  return {xOf(band.freq), yOf(g)};
}

// Searches backwards because later handles are painted on top. The radius of 9 px is 2 more than
// the drawn circle's.
int EqGraph::hit(const QPointF& p) const {
  for (int i = int(eq.bands.size()) - 1; i >= 0; --i) {
    const QPointF d = nodePos(eq.bands[std::size_t(i)]) - p;
    if (std::hypot(d.x(), d.y()) <= 9) return i;
  }
  return -1;
}

void EqGraph::select(int index) {
  selected = index;
  update();
  Q_EMIT selectionChanged(index);
}

// The rounded frequency picks the type: 29.4 Hz becomes 29 and a LowCut, 29.6 becomes 30 and a
// Bell, 15001 a HighCut. A full list of bands returns without a signal.
void EqGraph::addBandAt(const QPointF& pos) {
  if (int(eq.bands.size()) >= kMaxBands) return;
  const double f = std::round(fOf(pos.x()));
  const double g = std::round(dbOf(pos.y()) * 10) / 10;
  EqBand band;
  band.enabled = true;
  band.slope = 12;
  if (f < 30) {
    band.type = "LowCut";
    band.freq = std::max(f, 20.0);
    band.gain = 0;
    band.q = 0.71;
  } else if (f <= 15000) {
    band.type = "Bell";
    band.freq = f;
    band.gain = g;
    band.q = 1.0;
  } else {
    band.type = "HighCut";
    band.freq = f;
    band.gain = 0;
    band.q = 0.71;
  }
  eq.bands.push_back(band);
  eq.enabled = true;
  select(int(eq.bands.size()) - 1);
  // After a double click the button is still down, so moving on drags the new band until the
  // release.
  dragging = selected;
  lastPos = pos;
  Q_EMIT changed(eq);
}

void EqGraph::tick() {
  if (!meters) return;
  if (!isVisible()) {
    meters->analyzerOn.store(false);
    return;
  }
  auto* detail = dynamic_cast<audio::DetailedMeters*>(meters.get());
  meters->analyzerOn.store(true);
  if (!detail) return;
  if (showPre) preSpectrum = detail->input.spectrum();
  if (showPost) postSpectrum = detail->output.spectrum();
  update();
}

void EqGraph::mousePressEvent(QMouseEvent* event) {
  const QPointF pos = event->position();
  const int index = hit(pos);
  if (event->button() == Qt::RightButton) {
    contextMenu(pos.toPoint(), index);
    return;
  }
  if (index >= 0) {
    select(index);
    dragging = index;
    lastPos = pos;
  } else {
    select(-1);
  }
}

void EqGraph::mouseReleaseEvent(QMouseEvent*) { dragging = -1; }

void EqGraph::mouseDoubleClickEvent(QMouseEvent* event) {
  const int index = hit(event->position());
  if (index >= 0) {
    eq.bands[std::size_t(index)].enabled = !eq.bands[std::size_t(index)].enabled;
    update();
    Q_EMIT changed(eq);
    return;
  }
  addBandAt(event->position());
}

void EqGraph::mouseMoveEvent(QMouseEvent* event) {
  const QPointF pos = event->position();
  if (dragging >= 0 && dragging < int(eq.bands.size())) {
    EqBand& band = eq.bands[std::size_t(dragging)];
    QPointF target = pos;
    if (event->modifiers() & Qt::ShiftModifier) {
      // With Shift the handle covers 15 percent of the pointer's step: 20 px move it by 3. It
      // starts from the handle itself, so lastPos must be renewed with each such move.
      target = nodePos(band) + 0.15 * (pos - lastPos);
      lastPos = pos;
    }
    const QRectF P = plot();
    double f = fOf(target.x());
    if (target.x() > P.right()) f = 20000;
    band.freq = std::round(f * 10) / 10;
    if (isGainType(band.type)) {
      double g = dbOf(target.y());
      if (band.type == "TiltShelf") g *= 2;
      band.gain = std::round(g * 10) / 10;
    }
    update();
    Q_EMIT changed(eq);
    return;
  }
  const int index = hit(pos);
  if (index != hovered) {
    hovered = index;
    update();
  }
  setCursor(index >= 0 ? Qt::SizeAllCursor : Qt::CrossCursor);
}

void EqGraph::wheelEvent(QWheelEvent* event) {
  int index = hit(event->position());
  if (index < 0) index = selected;
  if (index < 0 || index >= int(eq.bands.size())) {
    // An ignored wheel event goes on to the parent widget.
    event->ignore();
    return;
  }
  EqBand& band = eq.bands[std::size_t(index)];
  const double d = event->angleDelta().y() / 120.0;
  if (isCutType(band.type)) {
    const int count = int(std::size(kSlopes));
    int at = count;  // a slope not in the list counts as one past the end
    for (int i = 0; i < count; ++i)
      if (kSlopes[i] == band.slope) at = i;
    // The ends hold: 12 steps up to 18, but 48 stays at 48.
    at = std::clamp(at + (d > 0 ? 1 : -1), 0, count - 1);
    band.slope = kSlopes[at];
  } else {
    // Each notch of 120 units changes Q by the same ratio: from 1 up to 1.12, then about 1.25.
    band.q = std::clamp(band.q * std::pow(1.12, d), 0.025, 40.0);
  }
  update();
  Q_EMIT changed(eq);
  event->accept();
}

void EqGraph::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paint(p);
}

}  // namespace brv
