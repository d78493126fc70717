/*
 * Paints the two strips from the replay engine's present state, without keeping a copy of it. For
 * the status line, look() works out text and fill and paintEvent draws them. For the position bar,
 * span() picks the stretch of time shown; timeAt() turns pixels into times over it and paintEvent
 * turns times into pixels, with the same 8 pixel margin at both ends. Mouse input goes through
 * seekToX to the engine. Neither strip listens to the engine, so the owner has to call update()
 * when the position moves.
 */
#include "show/replay/ui/replay_bars.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "show/replay/replay_engine.h"
#include "show/replay/ui/replay_ui_kit.h"

namespace brv::replayui {

namespace {

QString two(long long v) { return QString::number(v).rightJustified(2, '0'); }

}  // namespace

StatusBar::StatusBar(QWidget* parent) : QWidget(parent) { setFixedHeight(28); }

StatusBar::Look StatusBar::look() const {
  Look look;
  ReplayEngine* replay = engine();
  if (!replay) return look;
  // Mode "B" reads the second channel; any other mode, "AB" included, reads the first.
  const int index = replay->mode() == "B" ? 1 : 0;
  const ReplayEngine::Channel& ch = replay->channels[index];
  if (ch.eventsActive && ch.clip) {
    const ReplayEngine::Clip& c = *ch.clip;
    // Playing time left in milliseconds: the rest of this clip plus the queued clips, each divided
    // by its own speed, so 2000 ms at speed 0.5 counts as 4000. The floor of 0.05 keeps a zero
    // speed from dividing by zero.
    double remaining = std::max(c.outPoint - ch.position, 0.0) / std::max(c.speed, 0.05);
    for (const ReplayEngine::Clip& q : ch.queue)
      remaining += (q.outPoint - q.inPoint) / std::max(q.speed, 0.05);
    const double n = static_cast<double>(ch.queueTotal);
    double progress = 0;
    if (n > 0) {
      const double within =
          std::clamp((ch.position - c.inPoint) / std::max(c.outPoint - c.inPoint, 1.0), 0.0, 1.0);
      // Clips already finished number n - queue - 1. With 4 in total, 1 still queued and the
      // current one half played: (0.5 + 4 - 1 - 1) / 4 = 0.625.
      progress = (within + n - static_cast<double>(ch.queue.size()) - 1) / n;
    }
    const bool last = ch.queue.empty();
    look.background = last ? "#6E0000" : "#047404";
    look.fill = last ? "#C01818" : "#22A61C";
    look.fillWidth = static_cast<int>(std::trunc(progress * width()));
    // Cut off, not rounded: 65432 ms reads 01:05.43.
    const long long whole = static_cast<long long>(std::trunc(remaining / 1000));
    const long long hundredths =
        static_cast<long long>(std::trunc(std::fmod(remaining, 1000.0) / 10));
    look.text = QString("%1 - %2:%3.%4   %5%")
                    .arg(replay->formatId(c.eventId), two(whole / 60), two(whole % 60),
                         two(hundredths))
                    .arg(roundHalf(c.speed * 100));
  } else {
    const double t = replay->live() ? replay->recordedEnd(ch.camera) : ch.position;
    look.text = QString("%1   %2%")
                    .arg(ReplayEngine::formatTime(t, false))
                    .arg(roundHalf(replay->speed() * 100));
    if (replay->live())
      look.text = "LIVE   " + look.text;
    else if (ch.camera == ReplayEngine::kClips)
      look.text = "CLIPS   " + look.text;
  }
  if (const QString importing = replay->importStatus(); !importing.isEmpty())
    look.text += "      " + importing;
  return look;
}

void StatusBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const Look l = look();
  if (!l.background.isEmpty()) {
    p.fillRect(rect(), QColor(l.background));
    p.fillRect(QRect(0, 0, l.fillWidth, height()), QColor(l.fill));
  }
  QFont font("Arial");
  font.setPixelSize(17);
  font.setWeight(QFont::Bold);
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(rect(), Qt::AlignCenter, l.text);
}

PositionBar::PositionBar(QWidget* parent) : QWidget(parent) {
  setFixedHeight(26);
  setCursor(Qt::PointingHandCursor);
}

bool PositionBar::span(double* start, double* end) const {
  ReplayEngine* replay = engine();
  if (!replay) return false;
  double e = replay->recordedEnd(-1);
  double s = replay->recordedStart(-1);
  if (e <= 0) return false;
  // The zoomed window starts half its length before the playhead, 30 s for a zoom of 60. Near the
  // start of the recording it is held at the start; near the end it gets shorter.
  if (zoomSeconds > 0) {
    s = std::max(s, replay->displayPos(-1) - zoomSeconds * 500);
    e = std::min(e, s + zoomSeconds * 1000);
  }
  if (e <= s) return false;
  *start = s;
  *end = e;
  return true;
}

double PositionBar::timeAt(double x) const {
  double s = 0;
  double e = 0;
  if (!span(&s, &e)) return -1;
  const double w = width();
  // In a bar 216 wide, x = 108 gives (108 - 8) / 200 = 0.5, the middle of the span. Positions in
  // the margins clamp to the ends.
  return s + std::clamp((x - 8) / (w - 16), 0.0, 1.0) * (e - s);
}

void PositionBar::seekToX(double x) {
  const double t = timeAt(x);
  if (t < 0) return;
  engine()->seek(t);
  update();
}

void PositionBar::mousePressEvent(QMouseEvent* event) { seekToX(event->position().x()); }

void PositionBar::mouseMoveEvent(QMouseEvent* event) {
  if (event->buttons() & Qt::LeftButton) seekToX(event->position().x());
}

void PositionBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const int W = width();
  p.fillRect(QRect(8, 8, W - 16, 3), QColor("#404B56"));
  if (W > 16) {
    p.setPen(QColor("#E6E7E7"));
    for (int x = 8; x < W - 8; x += 11) p.drawPoint(x, 20);
  }
  double S = 0;
  double E = 0;
  if (!span(&S, &E)) return;
  ReplayEngine* replay = engine();
  // The inverse of timeAt. span() has returned true, so E > S and the division holds.
  const auto xOf = [&](double t) { return (t - S) * (W - 16) / (E - S) + 8; };
  p.setPen(Qt::NoPen);
  for (const ReplayEvent* ev : replay->listEvents(-1)) {
    // An event whose out point is not after its in point has no length to draw.
    if (!(ev->outPoint > ev->inPoint)) continue;
    double a = xOf(ev->inPoint);
    double b = xOf(ev->outPoint);
    if (b < 8 || a > W - 8) continue;
    a = std::max(a, 8.0);
    b = std::min(b, W - 8.0);
    const bool selected = replay->selectedIds.count(ev->id) > 0;
    // At least 2 pixels wide, so a short event in a long recording stays visible.
    p.fillRect(QRectF(a, 5, std::max(b - a, 2.0), 2), QColor(selected ? "#D84D12" : "#2657AA"));
    if (!ev->fly.empty() && ev->flyAt > 0) {
      const double x = xOf(ev->flyAt);
      if (x >= 8 && x <= W - 8) {
        QPainterPath tri;
        tri.moveTo(x - 4, 0);
        tri.lineTo(x + 4, 0);
        tri.lineTo(x, 5);
        tri.closeSubpath();
        p.fillPath(tri, QColor(selected ? "#FFD000" : "#B89A2A"));
      }
    }
  }
  const double pos = xOf(replay->displayPos(-1));
  // The handle is 11 wide and starts 5 left of the playhead, which centres it; a playhead outside
  // the zoomed span parks it at the nearer end.
  const double left = pos < 8 ? 3 : std::min(pos, W - 8.0) - 5;
  QPen pen(QColor("#F4F5F5"), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
  p.setPen(pen);
  p.setBrush(QColor("#1E2328"));
  p.drawRoundedRect(QRectF(left, -1, 11, 21), 2, 2);
}

}  // namespace brv::replayui
