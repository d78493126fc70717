// The audio monitor's overlay: label and readout, peak and loudness bars,
// the big number, the status box, the history graph, the director's
// message and the alert frame, painted on a canvas 1080 units high.
#include <QDateTime>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "sources/generators/monitor.h"

namespace brv::gen {

namespace {

// Turns the levels held by a Monitor into one painted frame. The render call fills in parameter
// defaults, looks up the message and hands both to paintMonitor, which sets the scale, works out
// the limits and the scale floor, and splits the canvas into rectangles. The static painters each
// fill one rectangle and read the shared Frame, so a level lands on the same colour and the same
// relative height in the bars and the graph. The painters leave their pen, font and brush behind
// them, so each sets what it needs; paintMonitor saves and restores the caller's state around
// them.
const QColor kBackground("#0B0F14");
const QColor kTrack("#1B2129");
const QColor kText("#E8EDF2");
const QColor kSecondary("#8A96A3");
const QColor kBelow("#3FA9F5");
const QColor kOk("#2ECC71");
const QColor kYellow("#FFD60A");
const QColor kAbove("#FF453A");
const QColor kLoudFill("#E5322D");
const QColor kQuietFill("#1E7BE0");
const QColor kSilenceFill("#2A3038");

QColor withAlpha(QColor c, int alpha) {
  c.setAlpha(alpha);
  return c;
}

const QString kMinus = QString(QChar(0x2212));

// The levels of one frame, shared by every part of it.
struct Frame {
  // A Frame only borrows the monitor and its parameters, so it must not outlive the paintMonitor
  // call that builds it.
  const Monitor& m;
  const Params& p;
  double s;
  // The limits are already in order, lo at or below hi, whichever way round the parameters gave
  // them.
  double lo, hi;
  // c is the level at the foot of the scale and range is -c, the distance from there up to 0 at
  // the top.
  double c, range;
  // Maps a level to a y coordinate, with 0 at y0 and c at y0 + h. Levels outside the scale are
  // clamped to its ends, so callers may pass silence or overshoot. With c = -54, range 54, y0 = 0
  // and h = 540, a level of -27 gives 540 - 27 / 54 * 540 = 270.
  double y(double v, double y0, double h) const {
    return y0 + h - (std::clamp(v, c, 0.0) - c) / range * h;
  }
  // A level exactly on either limit counts as inside the target and is green.
  QColor levelColour(double v) const { return v > hi ? kAbove : v >= lo ? kOk : kBelow; }
};

// Rounds before looking at the sign, so -0.3 prints as 0 without a minus.
QString integerText(double v) {
  const long long n = std::llround(v);
  return n < 0 ? kMinus + QString::number(-n) : QString::number(n);
}

double roundHalfAway(double v) { return std::round(v); }

// Callers may pass a segment that has shrunk to nothing; a height of 0.1 or less, negative ones
// included, paints nothing.
void fillBar(QPainter& painter, double x, double w, double yTop, double yBottom, const QColor& c) {
  if (yBottom - yTop > 0.1) painter.fillRect(QRectF(x, yTop, w, yBottom - yTop), c);
}

// The narrow side panel stacks label and readout in two halves. The full screen puts them on one
// line, where the 0.55 and 0.43 shares of the width leave a gap between them. The TP figure is the
// higher of the two channels.
void paintHeader(const Frame& f, QPainter& painter, const QRectF& r, const QString& label,
                 bool twoLine) {
  const loud::Readings& readings = f.m.meter.readings();
  const QString readout = QString("M %1   S %2   TP %3")
                              .arg(formatLufs(f.m.momentary), formatLufs(f.m.shortTerm),
                                   formatLufs(std::max(readings.truePeakL, readings.truePeakR)));
  const double s = f.s;
  if (twoLine) {
    painter.setPen(kText);
    painter.setFont(fitFont(label, true, r.width(), 0.5 * r.height(), 22 * s));
    painter.drawText(QRectF(r.x(), r.y(), r.width(), r.height() / 2),
                     Qt::AlignLeft | Qt::AlignVCenter, label);
    painter.setPen(kSecondary);
    painter.setFont(fitFont(readout, false, r.width(), 0.42 * r.height(), 17 * s));
    painter.drawText(QRectF(r.x(), r.y() + r.height() / 2, r.width(), r.height() / 2),
                     Qt::AlignLeft | Qt::AlignVCenter, readout);
  } else {
    painter.setPen(kText);
    painter.setFont(fitFont(label, true, 0.55 * r.width(), r.height(), 26 * s));
    painter.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, label);
    painter.setPen(kSecondary);
    painter.setFont(fitFont(readout, false, 0.43 * r.width(), r.height(), 22 * s));
    painter.drawText(r, Qt::AlignRight | Qt::AlignVCenter, readout);
  }
}

void paintMeters(const Frame& f, QPainter& painter, const QRectF& r) {
  const double s = f.s;
  // Below this size the scale and captions have no room, so the part is left out altogether.
  if (r.width() < 40 * s || r.height() < 40 * s) return;
  const bool peaks = f.p.flag("peaks", true);
  // 53 is the sum of what the loop below advances: two bars of 18, a gap of 5 between them and 12
  // after them. Change one and the other must follow, or the group is no longer centred.
  const double peakPart = peaks ? 53 * s : 0;
  // The loudness bar takes the width left over, within 16 to 84. For a 264 wide area at scale 1
  // with peaks on, 264 - 40 - 53 = 171 is cut to 84, the group is 177 wide and starts 43.5 in.
  const double barW = std::clamp(r.width() - 40 * s - peakPart, 16 * s, 84 * s);
  const double groupW = 40 * s + peakPart + barW;
  const double gx = r.x() + (r.width() - groupW) / 2;
  const double y0 = r.y() + 8 * s, hb = r.height() - 32 * s;
  double step = 0;
  // Takes the finest step whose marks stay at least 17 units apart, so labels don't run into each
  // other. With a range of 54 and hb = 100, a step of 6 gives 11.1 and fails, while 12 gives 22.2
  // and is used. If none fits, step stays 0 and the scale has no marks.
  for (double st : {6.0, 12.0, 18.0, 24.0, 30.0})
    if (hb / (f.range / st) >= 17 * s) {
      step = st;
      break;
    }
  if (step > 0) {
    painter.setFont(monitorFont(14 * s, false));
    for (double v = 0; v >= f.c - 1e-6; v -= step) {
      const double yv = f.y(v, y0, hb);
      painter.setPen(kSecondary);
      painter.drawText(QRectF(gx, yv - 10 * s, 31 * s, 20 * s), Qt::AlignRight | Qt::AlignVCenter,
                       integerText(v));
      painter.drawLine(QPointF(gx + 34 * s, yv), QPointF(gx + 38 * s, yv));
    }
  }
  double x = gx + 40 * s;
  const double bottom = y0 + hb;
  if (peaks) {
    for (int ch = 0; ch < 2; ++ch) {
      const double bw = 18 * s;
      painter.fillRect(QRectF(x, y0, bw, hb), kTrack);
      const double b = f.m.peakBar[std::size_t(ch)];
      // The bar is stacked from three zones with fixed borders at -9 and -3, independent of the
      // loudness limits. A peak of -2 paints green up to -9, yellow from -9 to -3 and red from -3
      // to -2.
      if (b > f.c) fillBar(painter, x, bw, f.y(std::min(b, -9.0), y0, hb), bottom, kOk);
      if (b > -9) fillBar(painter, x, bw, f.y(std::min(b, -3.0), y0, hb), f.y(-9, y0, hb), kYellow);
      if (b > -3) fillBar(painter, x, bw, f.y(std::min(b, 0.0), y0, hb), f.y(-3, y0, hb), kAbove);
      // The held peak is a thin line centred on its level, red once it passes -1.
      const double h = f.m.peakHold[std::size_t(ch)];
      if (h > f.c)
        painter.fillRect(QRectF(x, f.y(h, y0, hb) - 1.5 * s, bw, 3 * s), h > -1 ? kAbove : kText);
      painter.setPen(kSecondary);
      painter.setFont(monitorFont(14 * s, true));
      painter.drawText(QRectF(x, bottom + 4 * s, bw, 20 * s), Qt::AlignHCenter | Qt::AlignTop,
                       ch == 0 ? "L" : "R");
      x += bw + (ch == 0 ? 5 * s : 12 * s);
    }
  }
  painter.fillRect(QRectF(x, y0, barW, hb), kTrack);
  // The target range is tinted on the empty track first, so that the fill covers it as the level
  // rises.
  painter.fillRect(QRectF(x, f.y(f.hi, y0, hb), barW, f.y(f.lo, y0, hb) - f.y(f.hi, y0, hb)),
                   withAlpha(kOk, 55));
  const double v = f.m.barValue;
  // Stacked like the peak bars, but split at the limits. With limits -26 and -20, a value of -18
  // paints blue up to -26, green up to -20 and red up to -18; above 0 the red part stops at the
  // top.
  if (v > f.c) fillBar(painter, x, barW, f.y(std::min(v, f.lo), y0, hb), bottom, kBelow);
  if (v > f.lo) fillBar(painter, x, barW, f.y(std::min(v, f.hi), y0, hb), f.y(f.lo, y0, hb), kOk);
  if (v > f.hi) fillBar(painter, x, barW, f.y(std::min(v, 0.0), y0, hb), f.y(f.hi, y0, hb), kAbove);
  painter.setPen(QPen(kText, 2 * s));
  // The limit marks come after the fill, which would otherwise hide them, and stick out 4 units on
  // both sides of the bar.
  for (double level : {f.lo, f.hi}) {
    const double yl = f.y(level, y0, hb);
    painter.drawLine(QPointF(x - 4 * s, yl), QPointF(x + barW + 4 * s, yl));
  }
  painter.setPen(kSecondary);
  painter.setFont(monitorFont(14 * s, true));
  painter.drawText(QRectF(x - 10 * s, bottom + 4 * s, barW + 20 * s, 20 * s),
                   Qt::AlignHCenter | Qt::AlignTop, "LUFS");
}

void paintBigValue(const Frame& f, QPainter& painter, const QRectF& r) {
  const double v = f.m.shownValue;
  const QString text = formatLufs(v);
  // Values at or below -99 stand for no reading: formatLufs prints a dash for them, and the dash
  // is grey instead of taking a level colour.
  painter.setPen(v > -99 ? f.levelColour(v) : kSecondary);
  painter.setFont(fitFont(text, true, r.width(), 0.72 * r.height(), 100 * f.s));
  painter.drawText(QRectF(r.x(), r.y(), r.width(), 0.72 * r.height()), Qt::AlignCenter, text);
  const QString caption = f.m.showsMomentary() ? "MOMENTARY  LUFS" : "SHORT-TERM  LUFS";
  painter.setPen(kSecondary);
  painter.setFont(fitFont(caption, true, r.width(), 0.22 * r.height(), 16 * f.s));
  painter.drawText(QRectF(r.x(), r.y() + 0.72 * r.height(), r.width(), 0.28 * r.height()),
                   Qt::AlignHCenter | Qt::AlignTop, caption);
}

// Picks one state by priority: a loud alert, a quiet alert, silence, then the plain verdict on the
// window loudness. The same function serves the small panel box and the large ones; `large` only
// raises the font limits.
void paintStatus(const Frame& f, QPainter& painter, const QRectF& r, bool large) {
  const double s = f.s;
  const Monitor& m = f.m;
  QString windowLine;
  if (m.windowLoudness > -99)
    windowLine = QString("%1 LUFS  (%2 s)")
                     .arg(formatLufs(m.windowLoudness))
                     .arg(f.p.num("window", 6), 0, 'f', 0);
  QColor textColour = Qt::white;
  QColor fill;
  QString main;
  const bool alert = m.loudAlert || m.quietAlert;
  if (alert) {
    main = m.loudAlert ? "TOO LOUD" : "TOO QUIET";
    fill = m.loudAlert ? kLoudFill : kQuietFill;
    // In the last 0.3 s of each 0.8 s cycle the fill goes pale while the text stays, so the alert
    // can be read throughout. The alert frame in paintMonitor uses the same cycle lengths.
    if (f.p.flag("blink", true) && std::fmod(m.lastTime, 0.8) >= 0.5) fill.setAlpha(70);
  } else if (m.silenceTime >= 1.5 - 1e-9 && f.p.flag("showSilence", true)) {
    main = "SILENCE";
    fill = kSilenceFill;
    textColour = kSecondary;
    // Dropping the second line sends the drawing below into its single-line branch, which gives
    // the word the whole box.
    windowLine.clear();
  } else {
    fill = withAlpha(Qt::white, 14);
    if (m.windowLoudness > -99) {
      // These comparisons match levelColour, so the word and its colour agree at the limits too.
      main = m.windowLoudness > f.hi ? "LOUD" : m.windowLoudness < f.lo ? "QUIET" : "OK";
      textColour = f.levelColour(m.windowLoudness);
    } else {
      main = QString(QChar(0x2014));
      textColour = kSecondary;
    }
  }
  painter.setPen(Qt::NoPen);
  painter.setBrush(fill);
  painter.drawRoundedRect(r, 10 * s, 10 * s);
  // The brush must be cleared here: paintHistory runs later on the same painter, and drawPath
  // would fill the area under its curve with a brush left set.
  painter.setBrush(Qt::NoBrush);
  const QRectF inner = r.adjusted(14 * s, 6 * s, -14 * s, -6 * s);
  if (!windowLine.isEmpty()) {
    painter.setPen(textColour);
    painter.setFont(
        fitFont(main, true, inner.width(), 0.64 * inner.height(), (large ? 64 : 40) * s));
    painter.drawText(QRectF(inner.x(), inner.y(), inner.width(), 0.64 * inner.height()),
                     Qt::AlignCenter, main);
    painter.setPen(withAlpha(textColour, alert ? 230 : 190));
    painter.setFont(
        fitFont(windowLine, false, inner.width(), 0.36 * inner.height(), (large ? 24 : 18) * s));
    painter.drawText(
        QRectF(inner.x(), inner.y() + 0.64 * inner.height(), inner.width(), 0.36 * inner.height()),
        Qt::AlignHCenter | Qt::AlignTop, windowLine);
  } else {
    painter.setPen(textColour);
    painter.setFont(
        fitFont(main, true, inner.width(), 0.8 * inner.height(), (large ? 72 : 44) * s));
    painter.drawText(inner, Qt::AlignCenter, main);
  }
}

// Builds the curve with entry 0 at the right edge and higher indices further left. Frame::y clamps
// the levels, so entries below the scale run along its floor instead of breaking the line.
QPainterPath historyPath(const Frame& f, const QRectF& plot, int n, int columns, bool momentary) {
  QPainterPath path;
  for (int i = 0; i < n; ++i) {
    const HistoryEntry& e = f.m.entry(i);
    const QPointF point(plot.right() - double(i) / columns * plot.width(),
                        f.y(momentary ? e.momentary : e.shortTerm, plot.y(), plot.height()));
    i == 0 ? path.moveTo(point) : path.lineTo(point);
  }
  return path;
}

void paintHistory(const Frame& f, QPainter& painter, const QRectF& r) {
  const double s = f.s;
  const double hs = std::clamp(f.p.num("history", 30), 10.0, 300.0);
  // Ten columns per second, so the default 30 s makes 300 columns.
  const int columns = int(roundHalfAway(hs * 10));
  // The margins hold the level labels on the left and the time labels below.
  const QRectF plot(r.x() + 40 * s, r.y() + 4 * s, r.width() - 46 * s, r.height() - 26 * s);
  if (plot.width() < 20 || plot.height() < 20) return;
  painter.fillRect(plot, withAlpha(Qt::white, 10));
  const auto yOf = [&](double v) { return f.y(v, plot.y(), plot.height()); };
  double step = 0;
  for (double st : {6.0, 12.0, 18.0, 24.0, 30.0})
    if (plot.height() / (f.range / st) >= 16 * s) {
      step = st;
      break;
    }
  if (step > 0) {
    painter.setFont(monitorFont(13 * s, false));
    for (double v = 0; v >= f.c - 1e-6; v -= step) {
      painter.setPen(QPen(withAlpha(Qt::white, 22), 1));
      painter.drawLine(QPointF(plot.left(), yOf(v)), QPointF(plot.right(), yOf(v)));
      painter.setPen(kSecondary);
      painter.drawText(QRectF(r.x(), yOf(v) - 9 * s, 34 * s, 18 * s),
                       Qt::AlignRight | Qt::AlignVCenter, integerText(v));
    }
  }
  painter.fillRect(QRectF(plot.left(), yOf(f.hi), plot.width(), yOf(f.lo) - yOf(f.hi)),
                   withAlpha(kOk, 42));
  for (const auto& [level, colour] : {std::pair{f.hi, kAbove}, std::pair{f.lo, kBelow}}) {
    QPen pen(colour, 1.5 * s);
    pen.setStyle(Qt::DashLine);
    painter.setPen(pen);
    painter.drawLine(QPointF(plot.left(), yOf(level)), QPointF(plot.right(), yOf(level)));
  }
  // Time labels under the plot.
  const double timeStep = hs <= 30 ? 10 : hs <= 120 ? 30 : 60;
  painter.setPen(kSecondary);
  for (double a = 0; a <= hs + 1e-6; a += timeStep) {
    QRectF box(plot.right() - a / hs * plot.width() - 30 * s, plot.bottom() + 3 * s, 60 * s,
               18 * s);
    Qt::Alignment align = Qt::AlignHCenter;
    // A label centred on the edge would stick out by half its box, so the outer ones are pushed
    // inside and aligned to that edge.
    if (box.right() > plot.right()) {
      box.moveRight(plot.right());
      align = Qt::AlignRight;
    } else if (box.left() < plot.left()) {
      box.moveLeft(plot.left());
      align = Qt::AlignLeft;
    }
    const QString text = a == 0 ? QString("0") : QString("%1 s").arg(kMinus + QString::number(a));
    painter.drawText(box, align | Qt::AlignTop, text);
  }
  const int n = std::min(columns, f.m.count);
  // A line needs two points. Leaving here, before save(), keeps the painter's save and restore
  // balanced.
  if (n < 2) return;
  painter.save();
  painter.setClipRect(plot);
  // The extra half unit makes neighbouring columns overlap, which hides seams between them in the
  // alert strip.
  const double cw = plot.width() / columns + 0.5;
  for (int i = 0; i < n; ++i) {
    const HistoryEntry& e = f.m.entry(i);
    const double x = plot.right() - double(i) / columns * plot.width() - cw;
    // Bits 1 and 2 mark loud and quiet alerts, with loud winning if both are set. Bit 4 shows as a
    // thinner, faint strip, and only where neither alert bit is set.
    if (e.flags & 3)
      painter.fillRect(QRectF(x, plot.bottom() - 7 * s, cw, 7 * s),
                       (e.flags & 1) ? kLoudFill : kQuietFill);
    else if (e.flags & 4)
      painter.fillRect(QRectF(x, plot.bottom() - 3 * s, cw, 3 * s), withAlpha(Qt::white, 45));
  }
  const bool momentary = f.m.showsMomentary();
  // When the short-term value is the main curve, the momentary one goes faintly beneath it; when
  // momentary is the main curve, a second copy would add nothing.
  if (!momentary) {
    painter.setPen(QPen(withAlpha(Qt::white, 70), 1.2 * s));
    painter.drawPath(historyPath(f, plot, n, columns, true));
  }
  const QPainterPath shown = historyPath(f, plot, n, columns, momentary);
  // Levels at the ends of the scale lie right on the plot's edge, where a clip to the plot would
  // cut half the stroke away.
  const QRectF grown = plot.adjusted(0, -4 * s, 0, 4 * s);
  const std::tuple<double, double, QColor> bands[] = {
      {f.c - 1, f.lo, kBelow}, {f.lo, f.hi, kOk}, {f.hi, 1, kAbove}};
  // The same path is stroked once per band, each time clipped to that band, so the line changes
  // colour exactly where it crosses a limit, even between two entries.
  for (const auto& [from, to, colour] : bands) {
    // The band's ends past the scale reach the grown plot's edges.
    const double top = to >= 0 ? grown.top() : yOf(to);
    const double bottom = from <= f.c ? grown.bottom() : yOf(from);
    const QRectF band(grown.left(), top, grown.width(), bottom - top);
    // Setting a clip rectangle replaces the one before it, so each band starts afresh and is not
    // narrowed by the plot clip or the previous band.
    painter.setClipRect(grown.intersected(band));
    painter.setPen(QPen(colour, 3.2 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(shown);
  }
  painter.restore();
}

// The body font must come from messageBoxHeight for this same width and scale, because the box
// height was measured from that font's line breaks.
void paintMessage(const Frame& f, QPainter& painter, const QRectF& box, const QString& text,
                  std::int64_t posted, const QFont& body) {
  const double s = f.s;
  const std::int64_t age = wallClockMs() - posted;
  QColor colour = f.p.colour("messageColour", kYellow);
  // A new message flashes for its first 4 s, changing every 300 ms: plain from 0 to 299 ms, dark
  // from 300 to 599 ms. If the clock stands before the posting time, the remainder is never 1 and
  // the box stays plain.
  if (age < 4000 && (age / 300) % 2 == 1) colour = colour.darker(170);
  painter.setPen(QPen(withAlpha(Qt::black, 160), 3 * s));
  painter.setBrush(colour);
  painter.drawRoundedRect(box, 12 * s, 12 * s);
  painter.setBrush(Qt::NoBrush);
  // The brightness is taken after the flash has changed the colour, so the text follows it. The
  // default yellow comes to about 0.80 and gets dark text; darkened by 1.7 it comes to about 0.47
  // and gets white.
  const double luma = 0.299 * colour.redF() + 0.587 * colour.greenF() + 0.114 * colour.blueF();
  const QColor textColour = luma > 0.55 ? QColor("#111111") : QColor(Qt::white);
  painter.setPen(withAlpha(textColour, 150));
  painter.setFont(monitorFont(17 * s, true));
  const QString header = "MESSAGE  " + QDateTime::fromMSecsSinceEpoch(posted).toString("HH:mm:ss");
  painter.drawText(QRectF(box.x() + 16 * s, box.y() + 8 * s, box.width() - 32 * s, 22 * s),
                   Qt::AlignLeft | Qt::AlignVCenter, header);
  painter.setPen(textColour);
  painter.setFont(body);
  painter.drawText(
      QRectF(box.x() + 16 * s, box.y() + 34 * s, box.width() - 32 * s, box.height() - 50 * s),
      Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
}

}  // namespace

QFont monitorFont(double size, bool bold) {
  QFont font("Arial");
  // Pixel sizes must be whole and above zero, so small requests stop at 6. The unit is a canvas
  // unit, since the painter is scaled.
  font.setPixelSize(std::max(6, int(roundHalfAway(size))));
  font.setWeight(bold ? QFont::Bold : QFont::Normal);
  return font;
}

QString formatLufs(double v) {
  // Written as a negated comparison so that NaN also ends up as the dash.
  if (!(v > -99)) return QString(QChar(0x2014));
  const QString text = QString::number(std::abs(v), 'f', 1);
  // The sign is decided after rounding to one decimal: -0.04 becomes 0.0 and gets no minus.
  return v < 0 && text != "0.0" ? kMinus + text : text;
}

// Starts from the smaller of the two size limits and shrinks by a tenth until the text fits. It
// gives up at size 7 or after 30 rounds, so a very long text can still be wider than maxWidth.
QFont fitFont(const QString& text, bool bold, double maxWidth, double maxHeight, double maxSize) {
  double size = std::min(maxHeight, maxSize);
  QFont font = monitorFont(size, bold);
  for (int i = 0; size > 7 && i < 30; ++i) {
    const QFontMetricsF metrics(font);
    if (metrics.horizontalAdvance(text) <= maxWidth && metrics.height() <= 1.25 * maxHeight) break;
    size *= 0.9;
    font = monitorFont(size, bold);
  }
  return font;
}

// Tries bold sizes from 60 down towards 14 times s and returns the first whose wrapped text fits
// maxHeight, with the box height it needs. If none fits, the box is maxHeight and the font is the
// smallest one tried, about 15.3 times s.
std::pair<double, QFont> messageBoxHeight(const QString& text, double width, double maxHeight,
                                          double s) {
  QFont font;
  double height = 0;
  for (double size = 60 * s; size >= 14 * s; size *= 0.9) {
    font = monitorFont(size, true);
    const QRectF bounds = QFontMetricsF(font).boundingRect(
        QRectF(0, 0, std::max(1.0, width - 32 * s), 1e6), Qt::TextWordWrap, text);
    // The 58 covers the header line and margins that paintMessage puts around the body, and the 32
    // taken off the width matches its side margins.
    height = bounds.height() + 58 * s;
    if (height <= maxHeight) return {height, font};
  }
  return {std::min(maxHeight, height), font};
}

void paintMonitor(Monitor& monitor, QPainter& painter, QSize size, const json& params,
                  bool showsPicture, const QString& label, const QString& message,
                  std::int64_t posted, double t) {
  // The parameters are stored first because p and the Frame read them from the monitor.
  monitor.params = params;
  const Params& p = view(monitor.params);
  painter.save();
  const double h = size.height();
  // The width follows the image's shape: 1280 by 720 is scaled by 0.667 and gives a canvas 1920
  // wide. An image under 2 pixels high is left unscaled.
  const double w = h < 2 ? size.width() * 1080.0 : size.width() * 1080.0 / h;
  if (h >= 2) painter.scale(h / 1080.0, h / 1080.0);
  painter.setRenderHint(QPainter::Antialiasing, true);
  const double s = std::clamp(p.num("scale", 1), 0.5, 3.0);
  const double pad = 18 * s;
  const double low = p.num("low", -26), high = p.num("high", -20);
  const double lo = std::min(low, high), hi = std::max(low, high);
  // Puts the floor at least 24 below the lower limit, on a multiple of 6, but never under -90. A
  // limit of -26 gives -50 / 6 rounded down to -9, so -54; a limit of -80 would give -108 and is
  // held at -90.
  const double c = std::max(std::floor((lo - 24) / 6) * 6, -90.0);
  const Frame f{monitor, p, s, lo, hi, c, -c};
  const QColor panel =
      withAlpha(Qt::black, int(roundHalfAway(std::clamp(p.num("opacity", 0.75), 0.0, 1.0) * 255)));
  const std::string layout = p.str("layout", "Auto");
  // Auto fills the canvas only when no picture lies behind; a layout value other than these two
  // gets the side panel.
  const bool full = layout == "Full Screen" || (layout == "Auto" && !showsPicture);
  const bool left = p.str("side", "Right") == "Left";
  const bool graph = p.flag("graph", true);
  const bool alert = monitor.loudAlert || monitor.quietAlert;

  if (full) {
    painter.fillRect(QRectF(0, 0, w, 1080), showsPicture ? panel : kBackground);
    paintHeader(f, painter, QRectF(pad, 0.6 * pad, w - 2 * pad, 44 * s), label, false);
    double g = 0;
    QFont body;
    // The message is measured first because the rest of the page is laid out in the height it
    // leaves.
    if (!message.isEmpty()) std::tie(g, body) = messageBoxHeight(message, w - 2 * pad, 410.4, s);
    const double yc = 1.2 * pad + 44 * s;
    // At scale 1 the content ends at 1062 without a message; a box of 200 moves that up to 844.
    const double yb = (g > 0 ? 1080 - pad - g : 1080) - pad;
    const double hc = yb - yc;
    const double mw = std::min(300 * s, 0.42 * w);
    const double mx = left ? pad : w - pad - mw;
    const double bh = std::min(0.4 * hc, 128 * s);
    paintMeters(f, painter, QRectF(mx, yc, mw, hc - bh - 6 * s));
    paintBigValue(f, painter, QRectF(mx, yb - bh, mw, bh));
    const double wx = left ? 2 * pad + mw : pad;
    const double ww = w - mw - 3 * pad;
    // Without the graph the status box takes the whole column.
    const double sh = graph ? std::min(0.4 * hc, 104 * s) : hc;
    paintStatus(f, painter, QRectF(wx, yc, ww, sh), true);
    const double gh = hc - sh - pad;
    if (graph && gh > 60 * s) paintHistory(f, painter, QRectF(wx, yc + sh + pad, ww, gh));
    if (g > 0)
      paintMessage(f, painter, QRectF(pad, 1080 - pad - g, w - 2 * pad, g), message, posted, body);
  } else {
    // The panel never covers more than half the picture, however large the scale.
    const double a = std::min(300 * s, w / 2);
    const double x = left ? 0 : w - a;
    painter.fillRect(QRectF(x, 0, a, 1080), panel);
    const double ix = x + pad, iw = a - 2 * pad;
    const double ha = 1080 - 1.6 * pad;
    const double headerH = std::min(0.12 * ha, 64 * s);
    paintHeader(f, painter, QRectF(ix, 0.6 * pad, iw, headerH), label, true);
    const double sy = 0.6 * pad + headerH + 6 * s;
    const double sh = std::min(0.17 * ha, 84 * s);
    paintStatus(f, painter, QRectF(ix, sy, iw, sh), false);
    const double bn = std::min(0.24 * ha, 116 * s);
    const double bTop = 0.6 * pad + ha - bn;
    const double my = sy + sh + pad;
    // The meters get whatever height is left between the status box and the big number, and
    // paintMeters draws nothing if that is too little.
    paintMeters(f, painter, QRectF(ix, my, iw, bTop - 6 * s - my));
    paintBigValue(f, painter, QRectF(ix, bTop, iw, bn));
    const double ax = left ? a : 0, aw = w - a;
    const double gh = std::min(210 * s, 453.6);
    if (graph) {
      painter.fillRect(QRectF(ax, 1080 - gh, aw, gh), panel);
      paintHistory(f, painter,
                   QRectF(ax + 0.5 * pad, 1080 - gh + 0.4 * pad, aw - pad, gh - 0.7 * pad));
    }
    // An alert is repeated in large type over the picture, besides the small box in the panel.
    if (alert) paintStatus(f, painter, QRectF(ax + pad, pad, aw - 2 * pad, 96 * s), true);
    if (!message.isEmpty()) {
      // The message sits just above the graph and may grow upwards only as far as the alert box.
      const double top = alert ? 2 * pad + 96 * s : pad;
      const double bottom = (graph ? 1080 - gh : 1080) - pad;
      const auto [g, body] =
          messageBoxHeight(message, aw - 2 * pad, std::min(bottom - top, 432.0), s);
      paintMessage(f, painter, QRectF(ax + pad, bottom - g, aw - 2 * pad, g), message, posted,
                   body);
    }
  }
  if (alert && (!p.flag("blink", true) || std::fmod(t, 0.8) < 0.5)) {
    painter.setPen(QPen(monitor.loudAlert ? kLoudFill : kQuietFill, 12 * s));
    painter.setBrush(Qt::NoBrush);
    // Half of the 12 unit stroke falls outside the rectangle, so the inset of 6 keeps the full
    // frame on the canvas.
    painter.drawRect(QRectF(6 * s, 6 * s, w - 12 * s, 1080 - 12 * s));
  }
  painter.restore();
}

// Without a message the text is empty and the time 0; paintMonitor tests the text before it uses
// the time.
bool MonitorSource::render(QImage& image, const json& rawParams, std::int64_t, bool, double t) {
  const json p = withDefaults(monitorSchema(), rawParams);
  const QString text = label();
  const auto message = shownMonitorMessage(key, view(p).num("messageSeconds", 0));
  QPainter painter(&image);
  paintMonitor(monitor, painter, image.size(), p, monitorShowsPicture(p), text,
               message ? message->text : QString(), message ? message->posted : 0, t);
  return true;
}

}  // namespace brv::gen
