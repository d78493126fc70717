/*
 * Draws the snapshot held in the public fields and finds the frame under the mouse. A paint first
 * runs layout, which sets the rectangles and the value scale that xOf and yOf depend on, then
 * copies a cached background and draws the bars, lane marks, interval line, budget line and hover
 * box over it. Mouse moves go through hitTest, which reverses xOf and stores an index into the
 * frames; that index has to be found again when the frames are replaced. Time runs from left to
 * right, with the snapshot's moment at the right edge.
 */
#include "ui/tools/rendergraph/graph_view.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "engine/engine.h"
#include "ui/tools/rendergraph/frame_stats.h"

namespace brv {

namespace {

constexpr double kSpanNs = 10'000'000'000.0;
const QColor kBackground("#0E1216"), kGrid("#232A31"), kMuted("#8E969E"), kText("#D8DADD"),
    kRender("#3D9BE9"), kOutputs("#A070E0"), kOther("#7C858F"), kFlywheel("#F0A030"),
    kLate("#E5484D"), kDropped("#E040C0"), kNoPicture("#E8D44D"), kBudget("#FF9C40"),
    kLane("#151B21"), kPaused("#FFC000"), kBoxLine("#5A646E");

int roundHalfAway(double v) { return int(std::lround(v)); }

}  // namespace

// Aims at no more than six steps: a sixth of the top is rounded up to the next round number. For
// 100 ms that is 16.67, or 1.667 x 10, which gives 20; for 40 ms it is 6.67, which gives 10. The
// minimum of 0.001 keeps log10 away from zero.
double niceStep(double f) {
  const double s = f / 6.0;
  const double m = std::pow(10.0, std::floor(std::log10(std::max(s, 0.001))));
  const double r = s / m;
  const double k = r <= 1 ? 1 : r <= 2 ? 2 : r <= 2.5 ? 2.5 : r <= 5 ? 5 : 10;
  return m * k;
}

GraphView::GraphView(const Engine& engine, QWidget* parent) : QWidget(parent), engine_(engine) {
  setMouseTracking(true);
  setMinimumSize(560, 280);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  setCursor(Qt::CrossCursor);
}

double GraphView::budgetMs() const {
  if (!frames.empty()) return frames.back().budget;
  return 1000.0 / std::max(engine_.fps(), 1.0);
}

// Auto starts at 2.5 budgets and grows until the tallest bar, and the longest gap if its line is
// shown, fit with 8% to spare. The result is rounded up to whole grid steps: a 40 ms budget with
// short frames gives 100 ms in steps of 20. A fixed scale ignores the frames, so bars may pass its
// top.
double GraphView::scaleTopMs() const {
  const double b = budgetMs();
  double f = b * (scaleFrames == 0 ? 2.5 : scaleFrames);
  if (scaleFrames == 0 && !frames.empty()) {
    for (size_t k = 0; k < frames.size(); ++k) {
      const auto& r = frames[k];
      f = std::max(f, 1.08 * (double(r.render) + r.hooks + r.other));
      if (showInterval && k > 0) f = std::max(f, 1.08 * double(r.t - frames[k - 1].t) / 1e6);
    }
  }
  const double step = niceStep(f);
  return step * std::ceil(f / step);
}

// Has to run before xOf, yOf or the background are used, and again after a change of size, frames
// or scale. The reserve is 14 px for each lane, 42 or 56, which is exactly the height that lanes_
// gets. One genlock frame in the snapshot is enough to show the fourth lane.
void GraphView::layout() {
  fourLanes_ = std::any_of(frames.begin(), frames.end(),
                           [](const auto& r) { return r.flags & render::kGenlock; });
  const int reserve = fourLanes_ ? 56 : 42;
  plot_ = QRect(QPoint(78, 22), QPoint(width() - 11, height() - reserve - 25));
  lanes_ = QRect(QPoint(78, plot_.bottom() + 6), QPoint(width() - 11, height() - 20));
  yMaxMs_ = scaleTopMs();
}

// The snapshot's moment falls at left + width, one pixel past plot_.right(), and a frame 10 s old
// at plot_.left(). Older frames get an x further left, so callers must skip or clip them. With a
// 700 px plot, 5 s ago lies 350 px from the left.
double GraphView::xOf(std::int64_t t) const {
  return plot_.left() + (1.0 - double(nowNs - t) / kSpanNs) * plot_.width();
}

int GraphView::yOf(double ms) const {
  return roundHalfAway(plot_.bottom() - ms / yMaxMs_ * plot_.height());
}

// The background is drawn again only when its key changes, which keeps the grid and text out of
// most refreshes. Anything new drawn here from changing state has to join the key, or the old
// picture stays.
void GraphView::drawBackground() {
  const qreal ratio = devicePixelRatioF();
  const QString key = QString("%1x%2|%3|%4|%5|%6|%7")
                          .arg(width())
                          .arg(height())
                          .arg(yMaxMs_)
                          .arg(fourLanes_ ? 1 : 0)
                          .arg(showInterval ? 1 : 0)
                          .arg(paused ? 1 : 0)
                          .arg(ratio);
  if (key == backgroundKey_ && !background_.isNull()) return;
  backgroundKey_ = key;
  // The pixmap is sized in device pixels and given the ratio, so the drawing below goes on in
  // widget coordinates and stays sharp on scaled displays.
  background_ = QPixmap(qRound(width() * ratio), qRound(height() * ratio));
  background_.setDevicePixelRatio(ratio);
  background_.fill(kBackground);
  QPainter p(&background_);
  QFont font = this->font();
  font.setPixelSize(11);
  p.setFont(font);
  // The scale top is at most six of its steps, so niceStep gives the same step for it as in
  // scaleTopMs and the last line falls on the top.
  const double step = niceStep(yMaxMs_);
  // The small addition keeps the top line when the repeated sums end slightly above the scale top.
  for (double v = 0; v <= yMaxMs_ + 0.000001; v += step) {
    const int y = yOf(v);
    p.setPen(kGrid);
    p.drawLine(plot_.left(), y, plot_.right(), y);
    p.setPen(kMuted);
    p.drawText(QRect(QPoint(0, y - 8), QPoint(plot_.left() - 7, y + 7)),
               Qt::AlignRight | Qt::AlignVCenter, QString::number(v, 'f', step < 1 ? 1 : 0));
  }
  p.save();
  p.translate(12, (plot_.top() + plot_.bottom()) / 2);
  p.rotate(-90);
  p.drawText(QRect(QPoint(-60, -10), QPoint(59, 5)), Qt::AlignCenter, "ms per frame");
  p.restore();
  // One pixel past the plot, where xOf puts the snapshot's moment.
  const int nowX = plot_.right() + 1;
  p.setPen(kGrid);
  p.drawLine(nowX, plot_.top(), nowX, plot_.bottom());
  p.setPen(kMuted);
  p.drawText(QRect(QPoint(nowX - 30, height() - 18), QPoint(nowX + 29, height() - 5)),
             Qt::AlignCenter, "now");
  for (int i = 1; i <= 10; ++i) {
    const int x = plot_.left() + qRound((1.0 - i / 10.0) * plot_.width());
    p.setPen(kGrid);
    p.drawLine(x, plot_.top(), x, plot_.bottom());
    if (i % 2 == 0) {
      p.setPen(kMuted);
      p.drawText(QRect(QPoint(x - 30, height() - 18), QPoint(x + 29, height() - 5)),
                 Qt::AlignCenter, QString::fromUtf8("−%1 s").arg(i));
    }
  }
  const std::vector<std::pair<const char*, QColor>> lanes = {
      {"Flywheel", kFlywheel}, {"Late", kLate}, {"Dropped", kDropped}, {"No picture", kNoPicture}};
  // The lanes stand 14 px apart, and drawGraph places its marks by the same distance, so both have
  // to change together. The order here is also that of its last four rectangle sets.
  for (int j = 0; j < (fourLanes_ ? 4 : 3); ++j) {
    const int top = lanes_.top() + 14 * j;
    p.fillRect(QRect(QPoint(lanes_.left(), top), QPoint(lanes_.right(), top + 11)), kLane);
    p.setPen(lanes[size_t(j)].second);
    p.drawText(QRect(QPoint(0, top - 1), QPoint(plot_.left() - 7, top + 12)),
               Qt::AlignRight | Qt::AlignVCenter, lanes[size_t(j)].first);
  }
  int x = plot_.left();
  auto legend = [&](const QString& label, const QColor& colour, bool swatch) {
    if (swatch) {
      p.fillRect(QRect(x, 4, 10, 10), colour);
    } else {
      p.setPen(QPen(colour, 2));
      p.drawLine(x, 9, x + 12, 9);
    }
    p.setPen(kText);
    p.drawText(QRect(QPoint(x + 15, 0), QPoint(x + 314, 17)), Qt::AlignLeft | Qt::AlignVCenter,
               label);
    x += p.fontMetrics().horizontalAdvance(label) + 29;
  };
  legend("Render", kRender, true);
  legend("Outputs", kOutputs, true);
  legend("Other work", kOther, true);
  legend("Flywheel frame", kFlywheel, true);
  if (showInterval) legend("Interval between frames", kNoPicture, false);
  legend("Frame budget", kBudget, false);
  if (paused) {
    p.setPen(kPaused);
    p.drawText(QRect(QPoint(plot_.right() - 200, 0), QPoint(plot_.right() - 1, 17)),
               Qt::AlignRight | Qt::AlignVCenter, QString::fromUtf8("PAUSED — click to go on"));
  }
}

void GraphView::drawGraph(QPainter& p) {
  layout();
  drawBackground();
  p.drawPixmap(0, 0, background_);
  QFont font = this->font();
  font.setPixelSize(11);
  p.setFont(font);
  // Keeps bars and marks that start before the window out of the labels on the left. The plot is
  // widened by a pixel so that the line at the snapshot's moment is inside.
  p.setClipRegion(QRegion(QRect(plot_.topLeft(), plot_.bottomRight() + QPoint(1, 1))) +
                  QRegion(lanes_));
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(Qt::NoPen);
  const double b = budgetMs();
  // Rectangles are collected by colour, so that each colour needs one drawRects call however many
  // frames there are.
  QVector<QRect> sets[8];  // render, flywheel render, outputs, other, 4 lanes
  std::vector<int> offScale;
  const int laneTop = lanes_.top();
  for (size_t i = 0; i < frames.size(); ++i) {
    const render::FrameRecord& f = frames[i];
    // The newest frame has no successor yet, so the next one is assumed one budget later.
    const std::int64_t next =
        i + 1 < frames.size() ? frames[i + 1].t : f.t + std::int64_t(b * 1e6);
    const double w = double(f.render) + f.hooks + f.other;
    const double x0 = xOf(f.t);
    const int barX = int(std::floor(x0));
    const double xNext = xOf(next);
    // A bar spans the budget, or the work if that took longer, but ends where the next frame
    // begins. On a 1500 px plot a 40 ms frame is 6 px wide and loses one as a gap to its
    // neighbour; at 4 px or less there is no room for a gap. A bar is at least 1 px wide.
    const double xEnd = xOf(f.t + std::int64_t(std::max(double(f.budget), w) * 1e6));
    int width = roundHalfAway(std::min(xEnd, xNext) - x0);
    if (xNext - x0 > 4) width -= 1;
    width = std::max(width, 1);
    if (barX + width < plot_.left()) continue;
    double from = 0;
    const double parts[3] = {f.render, f.hooks, f.other};
    for (int part = 0; part < 3; ++part) {
      if (parts[part] <= 0) continue;
      // The parts are stacked: each begins at the value where the one before ended, and the shared
      // edge is rounded the same way, so no seam shows. A part too short for a pixel still gets
      // one, drawn just above its lower edge.
      const int yTop = yOf(from + parts[part]);
      const int yBottom = yOf(from);
      const QRect bar(barX, yTop < yBottom ? yTop : yBottom - 1, width,
                      std::max(yBottom - yTop, 1));
      // Set 0 or 1 takes the render part, by the flywheel flag; outputs go to set 2 and other work
      // to set 3.
      const int set = part == 0 ? ((f.flags & render::kFlywheel) ? 1 : 0) : part + 1;
      sets[set] << bar;
      from += parts[part];
    }
    if (yMaxMs_ < w) offScale.push_back(barX + width / 2);
    if (f.flags & render::kFlywheel) sets[4] << QRect(barX, laneTop + 1, width, 10);
    if (i > 0) {
      const render::FrameRecord& prev = frames[i - 1];
      if (double(f.t - prev.t) / 1e6 > f.budget * 1.5) {
        // The mark runs from when the frame was due, one budget after the previous start, to when
        // it began: with 40 ms budgets and a gap of 100 ms it covers the last 60 ms. It is at
        // least 2 px wide.
        const int due = int(std::floor(xOf(prev.t + std::int64_t(double(prev.budget) * 1e6))));
        const int lateWidth = barX - due <= 2 ? 2 : barX - due;
        sets[5] << QRect(due, laneTop + 15, lateWidth, 10);
      }
    }
    if (f.dropped != 0) sets[6] << QRect(barX, laneTop + 29, std::max(width, 2), 10);
    if (fourLanes_ && (f.flags & render::kGenlockNoPicture))
      sets[7] << QRect(barX, laneTop + 43, width, 10);
  }
  const QColor colours[8] = {kRender, kFlywheel, kOutputs, kOther,
                             kFlywheel, kLate, kDropped, kNoPicture};
  for (int s = 0; s < 8; ++s) {
    if (sets[s].isEmpty()) continue;
    p.setBrush(colours[s]);
    p.drawRects(sets[s]);
  }
  p.setBrush(kLate);
  // A triangle at the top edge marks a bar that is cut off because its work exceeds the scale.
  for (int x : offScale) {
    const QPoint corners[3] = {{x, plot_.top()}, {x - 4, plot_.top() + 7}, {x + 4, plot_.top() + 7}};
    p.drawPolygon(corners, 3);
  }
  if (showInterval && frames.size() >= 2) {
    QPolygonF line;
    for (size_t k = 1; k < frames.size(); ++k) {
      const double gap = double(frames[k].t - frames[k - 1].t) / 1e6;
      const double y = plot_.bottom() - gap / yMaxMs_ * plot_.height();
      // A gap above the scale runs along the top edge instead of leaving the plot.
      line << QPointF(xOf(frames[k].t), std::max(double(plot_.top()), y));
    }
    QColor colour = kNoPicture;
    colour.setAlpha(190);
    QPen pen(colour, 0);
    pen.setCosmetic(true);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(line);
  }
  const int yb = yOf(b);
  p.setPen(QPen(kBudget, 1, Qt::DashLine));
  p.drawLine(plot_.left(), yb, plot_.right(), yb);
  const QString label = QString("budget %1 ms (%2 fps)")
                            .arg(QString::number(b, 'f', 1), QString::number(1000.0 / b, 'f', 2));
  const int tw = p.fontMetrics().horizontalAdvance(label);
  const QRect labelRect(QPoint(plot_.right() - tw - 10, yb - 17), QPoint(plot_.right() - 3, yb - 3));
  p.fillRect(labelRect, QColor(14, 18, 22, 220));
  p.setPen(kBudget);
  p.drawText(labelRect, Qt::AlignCenter, label);
  // The hover box may reach into the margins, so the clip ends here.
  p.setClipping(false);
  if (frames.empty()) {
    p.setPen(kMuted);
    p.drawText(plot_, Qt::AlignCenter, "No frames rendered in the last 10 seconds");
  }
  // The upper bound matters because the frames can be replaced by a shorter list while an index is
  // held.
  if (hoverIndex >= 0 && hoverIndex < int(frames.size())) {
    p.setRenderHint(QPainter::Antialiasing, true);
    const double hx = xOf(frames[size_t(hoverIndex)].t);
    p.setPen(QPen(QColor(255, 255, 255, 170), 1));
    p.drawLine(QPointF(hx, plot_.top()), QPointF(hx, lanes_.bottom()));
    const QStringList lines = hoverLines(hoverIndex);
    int wm = 0;
    for (const QString& line : lines) wm = std::max(wm, p.fontMetrics().horizontalAdvance(line));
    const int n = int(lines.size());
    int bx = mousePos_.x() + 14, by = mousePos_.y() + 10;
    // Near the right edge the box moves to the other side of the pointer; it is wm + 16 wide, so
    // 30 leaves the same 14 px gap. Near the bottom it is only pushed up.
    if (bx + wm + 16 > width() - 4) bx = mousePos_.x() - wm - 30;
    if (by + 15 * n + 10 > height() - 4) by = height() - 4 - (15 * n + 10);
    p.setPen(kBoxLine);
    p.setBrush(QColor(20, 26, 32, 240));
    p.drawRoundedRect(QRect(bx, by, wm + 16, 15 * n + 10), 4, 4);
    for (int k = 0; k < n; ++k) {
      p.setPen(k == 0 ? QColor("#FFFFFF") : kText);
      p.drawText(bx + 8, by + 17 + 15 * k, lines[k]);
    }
  }
}

// An index out of range gives no lines. The oldest frame has no predecessor to measure from and
// gets no interval line.
QStringList GraphView::hoverLines(int i) const {
  QStringList lines;
  if (i < 0 || i >= int(frames.size())) return lines;
  const render::FrameRecord& f = frames[size_t(i)];
  const double w = double(f.render) + f.hooks + f.other;
  // Frame times are on the steady clock, so the frame's age is taken from the wall time of the
  // same snapshot; nowNs and nowMs must be set together.
  const qint64 wall = nowMs - (nowNs - f.t) / 1000000;
  lines << QString::fromUtf8("Frame %1  ·  %2  (%3 s ago)")
               .arg(QString::number(f.n),
                    QDateTime::fromMSecsSinceEpoch(wall).toString("hh:mm:ss.zzz"),
                    QString::number((nowNs - f.t) / 1e9, 'f', 2));
  lines << QString("Took %1 ms of %2: render %3, outputs %4, other %5")
               .arg(QString::number(w, 'f', 2), QString::number(f.budget, 'f', 1),
                    QString::number(f.render, 'f', 2), QString::number(f.hooks, 'f', 2),
                    QString::number(f.other, 'f', 2));
  if (i > 0) {
    const render::FrameRecord& prev = frames[size_t(i - 1)];
    const double g = double(f.t - prev.t) / 1e6;
    QString late;
    if (g > f.budget * 1.5) {
      const int missing = missingFrames(g, f.budget);
      late = QString::fromUtf8(" — LATE: %1 frame%2 missing").arg(missing).arg(missing == 1 ? "" : "s");
    }
    lines << QString("Interval %1 ms after frame %2%3")
                 .arg(QString::number(g, 'f', 2), QString::number(prev.n), late);
  }
  if (f.flags & render::kFlywheel)
    lines << QString("Flywheel: the last plan again, %1 ms old (the GUI thread did not plan this "
                     "frame in time)")
                 .arg(QString::number(f.planAge, 'f', 0));
  else if (f.planAge >= 0)
    lines << QString("Planned by the GUI thread %1 ms before").arg(QString::number(f.planAge, 'f', 1));
  if (f.flags & render::kGenlockPicture)
    lines << QString("Genlock: rendered on the clock input's picture, %1 ms after it came")
                 .arg(QString::number(f.pictureWait, 'f', 1));
  if (f.flags & render::kGenlockNoPicture)
    lines << QString::fromUtf8(
        "Genlock: no picture from the clock input in time — rendered at the frame rate");
  if (f.flags & render::kGuiThread) lines << "Rendered on the GUI thread (no render thread)";
  if (f.dropped != 0)
    lines << QString("%1 input picture%2 dropped (arrived, never shown)")
                 .arg(f.dropped)
                 .arg(f.dropped == 1 ? "" : "s");
  if (f.budget < w) lines << "Over the frame budget";
  return lines;
}

// Needs the frames oldest first, for the binary search, and a plot_ set by layout. The nearest
// start wins, and a tie goes to the older frame: between starts at 0 and 40 ms, 20 ms picks the
// first and 21 ms the second.
void GraphView::hitTest() {
  const int x = mousePos_.x();
  // Two pixels of slack make the frames at the edges easier to reach; the width test avoids a
  // division by zero.
  if (!frames.empty() && x >= plot_.left() - 2 && x <= plot_.right() + 2 && plot_.width() > 0) {
    const std::int64_t tm =
        nowNs - std::int64_t((1.0 - double(x - plot_.left()) / plot_.width()) * kSpanNs);
    const auto it = std::upper_bound(frames.begin(), frames.end(), tm,
                                     [](std::int64_t t, const auto& r) { return t < r.t; });
    size_t k = size_t(it - frames.begin());
    int index;
    if (k == 0)
      index = 0;
    else if (k >= frames.size())
      index = int(frames.size()) - 1;
    else
      index = std::llabs(frames[k].t - tm) >= std::llabs(tm - frames[k - 1].t) ? int(k - 1) : int(k);
    hoverIndex = index;
    setProperty("hoverText", hoverLines(index).join("\n"));
  } else {
    hoverIndex = -1;
    setProperty("hoverText", QString());
  }
}

void GraphView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && onClick) onClick();
}

void GraphView::mouseMoveEvent(QMouseEvent* event) {
  const QPointF pos = event->position();
  mousePos_ = QPoint(roundHalfAway(pos.x()), roundHalfAway(pos.y()));
  // A move can come before the first paint, when no layout has run.
  if (plot_.isNull()) layout();
  hitTest();
  update();
}

// A negative index also stops the window's refresh from picking a frame again.
void GraphView::leaveEvent(QEvent*) {
  hoverIndex = -1;
  setProperty("hoverText", QString());
  update();
}

// The cost of painting is kept in dynamic properties: the last, the longest, the count and the
// sum, from which an average follows.
void GraphView::paintEvent(QPaintEvent*) {
  QElapsedTimer timer;
  timer.start();
  QPainter p(this);
  drawGraph(p);
  const double ms = timer.nsecsElapsed() / 1e6;
  setProperty("paintMs", ms);
  setProperty("maxPaintMs", std::max(property("maxPaintMs").toDouble(), ms));
  setProperty("paints", property("paints").toInt() + 1);
  setProperty("paintTotalMs", property("paintTotalMs").toDouble() + ms);
}

}  // namespace brv
