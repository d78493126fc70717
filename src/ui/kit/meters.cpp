/*
 * Paints four audio widgets and turns mouse input into their values. The meter pulls its levels
 * through a callback at each paint, and its peak and clip holds advance only then, so it needs
 * regular repaints to stay current. The fader, balance and knob keep a public value, change it in
 * their mouse handlers, repaint, emit valueChanged and show the new value as a tool tip. Each
 * slider's paint code and its pointer-to-value code are inverses built on the same pixel margins,
 * so they must be changed together.
 */
#include "ui/kit/meters.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>
#include <chrono>
#include <cmath>

#include "ui/kit/theme.h"

namespace brv {

namespace {

// One colour band of the meter: its dBFS edges and colours.
struct Band {
  double low, high;
  // Written without alpha: a QColor built from a QRgb ignores it and is opaque.
  QRgb normal, dimmed;
};

// Quietest first, each band starting where the last one ends. The outer edges, -200 and 6, stand
// for the bar's bottom and top; paintBar tests for them instead of converting them.
constexpr Band kBands[] = {
    {-200, -36, 0x008000, 0x008080}, {-36, -18, 0x00C000, 0x00C0C0},
    {-18, -6, 0x00FF00, 0x00FFFF},   {-6, -1, 0xFFFF00, 0xFAFF74},
    {-1, 6, 0xFF0000, 0xFF0000},
};

// A steady clock, so changing the system time neither cuts short nor stretches a hold.
std::int64_t steadyMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// An amplitude as decibels: 0.5 gives "-6.0". The cut at 0.00001 (-100 dB) also keeps zero away
// from the logarithm.
QString dbText(double value) {
  if (value <= 0.00001) return "-inf";
  return QString::number(20 * std::log10(value), 'f', 1);
}

void showValue(const QPoint& global, const QString& text, QWidget* w) {
  QToolTip::showText(global + QPoint(14, -8), text, w);
}

const QColor kHandle(0x40, 0x4B, 0x56);
const QColor kTick(0xC4, 0xC4, 0xC4);

}  // namespace

// The percentage is the gain, not the fader's position: 75 gives 0.75^4 = 0.316, shown as "32%
// -10.0 dB". The factor 80 is the usual 20 times the fourth power.
QString volumeText(double v) {
  if (v <= 0) return "0%   -inf dB";
  const double gain = std::pow(v / 100, 4) * 100;
  const QString percent = gain < 10 ? QString::number(gain, 'f', 1) : QString::number(gain, 'f', 0);
  return QString("%1%   %2 dB").arg(percent, QString::number(80 * std::log10(v / 100), 'f', 1));
}

QString balanceText(double v) {
  const int a = static_cast<int>(std::lround(std::fabs(v) * 100));
  if (a == 0) return "Balance   C";
  return QString("Balance   %1 %2").arg(v < 0 ? "L" : "R").arg(a);
}

// ---- Meter ------------------------------------------------------------------

Meter::Meter(std::function<Levels()> getter, QWidget* parent)
    : QWidget(parent), level(std::move(getter)), clock(&steadyMs) {
  setAttribute(Qt::WA_OpaquePaintEvent, false);
}

double Meter::position(double x) {
  if (x <= 0) return 0;
  return std::min(1.0, std::pow(x, 0.25));
}

// The peaks are those held at the last paint, while the levels are the caller's.
QString Meter::levelText(const Levels& levels) const {
  return QString("Level   L %1 dB   R %2 dB\nPeak (last 2 s)   L %3 dB   R %4 dB")
      .arg(dbText(levels[0]), dbText(levels[1]), dbText(peak_[0]), dbText(peak_[1]));
}

// Fills each band from its lower edge up to the level. At height 100, a value of 0.25 puts
// levelTop at 29; the -18 to -6 band spans rows 16 to 39, so rows 29 to 39 are filled, and the
// bands above it are skipped.
void Meter::paintBar(QPainter& p, int x, float value, int channel, bool dim, std::int64_t now) {
  const int h = height();
  const int levelTop = h - static_cast<int>(std::lround(position(value) * h));
  for (const Band& band : kBands) {
    const int rowBottom =
        band.low < -150 ? h : h - static_cast<int>(std::lround(position(std::pow(10, band.low / 20)) * h));
    const int rowTop =
        band.high > 0 ? 0 : h - static_cast<int>(std::lround(position(std::pow(10, band.high / 20)) * h));
    const int top = std::max(rowTop, levelTop);
    if (rowBottom > top)
      p.fillRect(x, top, barWidth, rowBottom - top, QColor(dim ? band.dimmed : band.normal));
  }
  // An equal or louder level renews the hold; after two seconds without one, the peak drops to the
  // current level.
  if (value >= peak_[channel] || now - peakAt_[channel] > 2000) {
    peak_[channel] = value;
    peakAt_[channel] = now;
  }
  bool mark;
  if (value >= kClipLevel) {
    clip_[channel] = value;
    clipAt_[channel] = now;
    mark = true;
  } else {
    mark = now - clipAt_[channel] <= 1999;
  }
  // Before the first clip clip_ is 0, which hides the mark even if the clock starts near zero,
  // where clipAt_ also starts.
  if (mark && clip_[channel] > 0) p.fillRect(x, 0, barWidth, 1, QColor(0xFF, 0, 0));
}

void Meter::paintBars(QPainter& p) {
  const int total = 2 * barWidth + gap;
  const int left = (width() - total) / 2;
  if (trough) p.fillRect(left, 0, total, height(), theme::meterTrough);
  // Read once, so both bars and the tool tip show the same sample.
  const Levels levels = level ? level() : Levels{0, 0};
  const bool dim = dimmed && dimmed();
  const std::int64_t now = clock ? clock() : steadyMs();
  paintBar(p, left, levels[0], 0, dim, now);
  paintBar(p, left + barWidth + gap, levels[1], 1, dim, now);
  // Keeps an open tip live while the pointer rests here; the prefix test leaves other tips alone.
  if (QToolTip::isVisible() && underMouse() && QToolTip::text().startsWith("Level"))
    QToolTip::showText(QCursor::pos(), levelText(levels), this);
}

void Meter::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintBars(p);
}

bool Meter::event(QEvent* e) {
  if (e->type() == QEvent::ToolTip) {
    const Levels levels = level ? level() : Levels{0, 0};
    QToolTip::showText(static_cast<QHelpEvent*>(e)->globalPos(), levelText(levels), this);
    e->accept();
    return true;
  }
  return QWidget::event(e);
}

// ---- VFader -----------------------------------------------------------------

VFader::VFader(QWidget* parent) : QWidget(parent) {
  setMinimumWidth(24);
  setMouseTracking(false);
}

void VFader::setValue(double v) {
  v = std::clamp(v, 0.0, 100.0);
  if (std::fabs(v - value) < 0.001) return;
  value = v;
  update();
}

// The handle takes 12 pixels, so its top runs from 0 (value 100) to height - 12 (value 0).
int VFader::handleTop() const {
  return static_cast<int>(std::lround((1 - value / 100) * (height() - 12)));
}

// Value for a handle centre at `y`, in steps of 0.1. At height 112, y = 31 is a quarter of the way
// down and gives 75. Positions past the ends give 100 or 0, and the minimum of 13 keeps the
// divisor above zero.
double VFader::fromY(int y) const {
  const double t = (y - 6) / static_cast<double>(std::max(height(), 13) - 12);
  if (t < 0) return 100;
  return std::round((1 - std::min(t, 1.0)) * 1000) / 10;
}

void VFader::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const int w = width(), h = height();
  const int cx = w / 2;
  const int travel = h - 12;
  const int k = handleTop();
  // A QRect made from two points includes both corners, so this groove is three pixels wide.
  p.fillRect(QRect(QPoint(cx - 1, 6), QPoint(cx + 1, h - 7)), kHandle);
  for (int i = 0; i <= 10; ++i) {
    const int y = static_cast<int>(std::lround(i * travel / 10.0)) + 6;
    p.fillRect(QRect(QPoint(cx - 9, y), QPoint(cx - 6, y)), kTick);
    p.fillRect(QRect(QPoint(cx + 6, y), QPoint(cx + 9, y)), kTick);
  }
  const QRect handle(QPoint(cx - 11, k + 1), QPoint(cx + 10, k + 11));
  p.fillRect(handle, kHandle);
  p.setPen(QPen(Qt::white, 1));
  p.setBrush(Qt::NoBrush);
  p.drawRect(handle.adjusted(0, 0, -1, -1));
  p.fillRect(QRect(QPoint(cx - 7, k + 6), QPoint(cx + 7, k + 6)), Qt::white);
}

void VFader::mousePressEvent(QMouseEvent* e) {
  const QPoint pos = e->position().toPoint();
  const int centre = handleTop() + 6;
  // Only a press on or close to the handle starts a drag; any other is ignored and so offered to
  // the parent widget.
  if (std::abs(pos.x() - width() / 2) > 12 || std::abs(pos.y() - centre) >= 8) {
    e->ignore();
    return;
  }
  dragging_ = true;
  // Remembers where the handle was gripped, so the first move does not make it jump to the
  // pointer.
  grabOffset_ = pos.y() - centre;
  showValue(e->globalPosition().toPoint(), volumeText(value), this);
}

void VFader::mouseMoveEvent(QMouseEvent* e) {
  if (!dragging_) return;
  const double v = fromY(e->position().toPoint().y() - grabOffset_);
  if (v != value) {
    value = v;
    update();
    Q_EMIT valueChanged(value);
  }
  showValue(e->globalPosition().toPoint(), volumeText(value), this);
}

void VFader::mouseReleaseEvent(QMouseEvent*) { dragging_ = false; }

void VFader::mouseDoubleClickEvent(QMouseEvent* e) {
  // Only the distance from the centre line counts, so a double click at any height resets to 100,
  // which is unity gain.
  if (std::abs(e->position().toPoint().x() - width() / 2) > 12) {
    e->ignore();
    return;
  }
  value = 100;
  update();
  Q_EMIT valueChanged(100);
  showValue(e->globalPosition().toPoint(), volumeText(value), this);
}

void VFader::wheelEvent(QWheelEvent* e) {
  if (!wheelEnabled || std::abs(e->position().toPoint().x() - width() / 2) > 12) {
    e->ignore();
    return;
  }
  // The step is 2 whatever the size of the turn; at an end the unchanged value is emitted again.
  value = std::clamp(value + (e->angleDelta().y() > 0 ? 2 : -2), 0.0, 100.0);
  update();
  Q_EMIT valueChanged(value);
  showValue(e->globalPosition().toPoint(), volumeText(value), this);
}

bool VFader::event(QEvent* e) {
  if (e->type() == QEvent::ToolTip) {
    QToolTip::showText(static_cast<QHelpEvent*>(e)->globalPos(), volumeText(value), this);
    e->accept();
    return true;
  }
  return QWidget::event(e);
}

// ---- HBalance ---------------------------------------------------------------

HBalance::HBalance(QWidget* parent) : QWidget(parent) { setFixedHeight(12); }

void HBalance::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const int w = width(), cy = height() / 2;
  // The handle's middle lies at k + 4: at width 109 and value 0, k is 50 and the middle falls on
  // the centre mark at 54.
  const int k = static_cast<int>(std::lround((value + 1) * 0.5 * (w - 9)));
  p.fillRect(QRect(QPoint(2, cy - 1), QPoint(w - 3, cy + 1)), kHandle);
  const int mark = (w - 9) / 2 + 4;
  p.fillRect(QRect(QPoint(mark, cy - 3), QPoint(mark, cy + 3)), kTick);
  const QRect handle(QPoint(k + 2, 1), QPoint(k + 6, 10));
  p.fillRect(handle, kHandle);
  p.setPen(QPen(Qt::white, 1));
  p.drawRect(handle.adjusted(0, 0, -1, -1));
}

// Undoes the paint code's mapping, rounds to hundredths and snaps to centre within 0.04. At width
// 109, x = 79 gives 0.5, while x = 55 gives 0.02 and so 0.
void HBalance::moveTo(int x, const QPoint& global) {
  double v = (x - 4) / static_cast<double>(std::max(width(), 10) - 9) * 2 - 1;
  v = v < -1 ? -1 : std::round(std::min(v, 1.0) * 100) / 100;
  if (std::fabs(v) < 0.04) v = 0;
  value = v;
  update();
  Q_EMIT valueChanged(value);
  showValue(global, balanceText(value), this);
}

void HBalance::mousePressEvent(QMouseEvent* e) {
  moveTo(e->position().toPoint().x(), e->globalPosition().toPoint());
}

void HBalance::mouseMoveEvent(QMouseEvent* e) {
  moveTo(e->position().toPoint().x(), e->globalPosition().toPoint());
}

// The first press of the double click has already moved the value to the pointer, so listeners get
// that value before this 0.
void HBalance::mouseDoubleClickEvent(QMouseEvent* e) {
  value = 0;
  update();
  Q_EMIT valueChanged(0);
  showValue(e->globalPosition().toPoint(), balanceText(value), this);
}

bool HBalance::event(QEvent* e) {
  if (e->type() == QEvent::ToolTip) {
    QToolTip::showText(static_cast<QHelpEvent*>(e)->globalPos(), balanceText(value), this);
    e->accept();
    return true;
  }
  return QWidget::event(e);
}

// ---- Knob -------------------------------------------------------------------

Knob::Knob(QWidget* parent) : QWidget(parent) { setFixedSize(20, 20); }

void Knob::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const int w = width(), h = height();
  const QRectF body(1, 1, w - 2, h - 2);
  p.setPen(QColor(0x56, 0x62, 0x6E));
  p.setBrush(QColor(0x31, 0x3A, 0x43));
  p.drawEllipse(body);
  // A 270 degree sweep clockwise from the top: 0 points to -135 degrees, 50 straight up and 100 to
  // 135.
  const double theta = (value / 100 * 270 - 135) * M_PI / 180;
  const QPointF c = body.center();
  p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
  p.drawLine(c, c + QPointF(std::sin(theta) * (w - 2) / 2.4, -std::cos(theta) * (h - 2) / 2.4));
}

void Knob::mousePressEvent(QMouseEvent* e) {
  pressValue_ = value;
  pressY_ = e->position().toPoint().y();
}

void Knob::mouseMoveEvent(QMouseEvent* e) {
  // Counted from the press, not from the last move, so coming back to the same height restores the
  // value. Dragging up 30 pixels adds 20; the full range takes 150.
  value = std::clamp(pressValue_ + (e->position().toPoint().y() - pressY_) / -1.5, 0.0, 100.0);
  update();
  Q_EMIT valueChanged(value);
  showValue(e->globalPosition().toPoint(), volumeText(value), this);
}

bool Knob::event(QEvent* e) {
  if (e->type() == QEvent::ToolTip) {
    QToolTip::showText(static_cast<QHelpEvent*>(e)->globalPos(),
                       "Headphones volume   " + volumeText(value), this);
    e->accept();
    return true;
  }
  return QWidget::event(e);
}

}  // namespace brv
