/*
 * Paints the rundown's live state as one strip: badge, segment, next and error lines on the left,
 * the countdown with its progress bar in the middle, four show figures on the right. Each paint
 * reads the Rundown singleton afresh and stores nothing, so the picture is as current as the last
 * repaint. The index of the segment on air, -1 for none, steers the left and middle parts, while
 * the figures on the right come from the whole show. Times from the rundown are in milliseconds.
 */
#include "show/rundown/ui/live_display.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "show/rundown/rundown.h"
#include "show/rundown/rundown_texts.h"
#include "show/rundown/ui/show_widgets.h"

namespace brv::show {

namespace {

// A rectangle from its left, top, right and bottom pixels (both included).
QRect box(int left, int top, int right, int bottom) {
  return QRect(QPoint(left, top), QPoint(right, bottom));
}

// Measures with the painter's current font, so the font must be set before the call. A negative
// elideWidth draws the string uncut; callers pass the width of their box.
void text(QPainter& p, const QRect& r, const QString& s, int flags, int elideWidth = -1) {
  const QString shown =
      elideWidth >= 0 ? QFontMetrics(p.font()).elidedText(s, Qt::ElideRight, elideWidth) : s;
  p.drawText(r, flags, shown);
}

}  // namespace

void LiveDisplay::paintEvent(QPaintEvent*) {
  const Rundown& rd = Rundown::get();
  const int W = width();
  const int H = height();
  // At W = 1000 the left part ends at 400, the middle is 280 wide and the right part starts at
  // 680. Each is truncated by itself, so L + M can fall a pixel short of R.
  const int L = static_cast<int>(W * 0.4);
  const int M = static_cast<int>(W * 0.28);
  const int R = static_cast<int>(W * 0.68);
  // The middle part stops growing at 118 pixels; a taller widget leaves the space below it empty.
  const int T = std::min(H, 118);
  const int count = static_cast<int>(rd.data.segments.size());

  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(rect(), QColor("#0A0F14"));

  // A finished show counts as nothing on air even if an id is still set. Segments are indexed with
  // i only after it is tested.
  const int i = (rd.finished || rd.currentId.empty()) ? -1 : rd.indexOf(rd.currentId);
  QString word;
  QColor badge;
  // Finished is tested first and so wins over started and running; "NO RUNDOWN" can only appear
  // before a start.
  if (rd.finished) {
    word = "FINISHED", badge = QColor("#5D6D7E");
  } else if (rd.started && rd.running) {
    word = "ON AIR", badge = QColor("#D01818");
  } else if (rd.started) {
    word = "STOPPED", badge = QColor("#B7791F");
  } else if (count == 0) {
    word = "NO RUNDOWN", badge = QColor("#404B56");
  } else {
    word = "READY", badge = QColor("#404B56");
  }

  // Badge.
  p.setFont(displayFont(11, true));
  const int tw = QFontMetrics(p.font()).horizontalAdvance(word);
  p.setPen(Qt::NoPen);
  p.setBrush(badge);
  // Both edges are included, so the badge is tw + 16 wide: 8 pixels of padding on each side of the
  // word.
  p.drawRoundedRect(box(14, 10, tw + 29, 27), 3, 3);
  p.setPen(Qt::white);
  p.drawText(box(14, 10, tw + 29, 27), Qt::AlignCenter, word);

  // Header line.
  p.setFont(displayFont(11, false));
  p.setPen(QColor("#AEB4BA"));
  QString header = i < 0 ? QStringLiteral("%1 segment%2").arg(count).arg(count == 1 ? "" : "s")
                         : QStringLiteral("Segment %1 of %2").arg(i + 1).arg(count);
  if (!rd.data.title.empty()) header = QString::fromStdString(rd.data.title) + "  \u00B7  " + header;
  text(p, box(tw + 39, 10, L - 2, 27), header, Qt::AlignLeft | Qt::AlignVCenter, L - tw - 40);

  // Segment line.
  p.setFont(displayFont(24, true));
  int x = 14;
  QString large;
  if (i < 0) {
    large = rd.finished ? "Show finished"
            : count == 0 ? "Add segments to plan the show"
                         : "Press Start Show or GO";
    p.setPen(QColor("#AEB4BA"));
  } else {
    const Segment& s = rd.data.segments[i];
    large = QString::fromStdString(s.name);
    if (!s.colour.empty()) {
      // The colour bar covers x 14 to 18, so the name moves right to 26; without a colour it
      // starts at 14.
      p.fillRect(box(14, 37, 18, 62), QColor(QString::fromStdString(s.colour)));
      x = 26;
    }
    p.setPen(Qt::white);
  }
  text(p, box(x, 34, L - 2, 65), large, Qt::AlignLeft | Qt::AlignVCenter, L - x - 1);

  // Next line.
  const int next = rd.nextIndex();
  // A show under way with nothing to follow still gets the line, reading "End of show".
  if (next >= 0 || (rd.started && !rd.finished)) {
    p.setFont(displayFont(12, true));
    p.setPen(QColor("#3CDC5A"));
    p.drawText(box(14, 74, 63, 91), Qt::AlignLeft | Qt::AlignVCenter, "NEXT");
    p.setFont(displayFont(12, false));
    p.setPen(QColor("#D8DADD"));
    // Name and duration go in through one arg call, so a segment name that contains "%3" is not
    // itself filled in.
    const QString line =
        next < 0 ? QStringLiteral("End of show")
                 : QStringLiteral("%1. %2   %3")
                       .arg(next + 1)
                       .arg(QString::fromStdString(rd.data.segments[next].name),
                            fmtDuration(rd.plannedMs(next), false));
    text(p, box(60, 74, L - 1, 91), line, Qt::AlignLeft | Qt::AlignVCenter, L - 60);
  }

  // Error line.
  if (!rd.error.isEmpty()) {
    p.setFont(displayFont(11, false));
    p.setPen(QColor("#FF6B5B"));
    text(p, box(14, H - 27, L - 1, H - 12), QStringLiteral("\u26A0 ") + rd.error,
         Qt::AlignLeft | Qt::AlignVCenter, L - 14);
  }

  // Countdown.
  double planned = 0;
  bool open = false;
  double elapsed = 0;
  QString figure = "00:00";
  QColor colour("#4A535C");
  if (i >= 0) {
    planned = rd.plannedMs(i);
    // Without a planned time there is nothing to count down to, so the figure counts up and the
    // bar stays empty.
    open = planned <= 0;
    elapsed = rd.segmentElapsed();
    const double remaining = rd.remaining();
    figure = open ? fmtDuration(elapsed, false) : fmtCountdown(remaining);
    colour = remainingColour(remaining, open);
    if (!rd.running) colour = colour.darker(130);
  }
  p.setFont(displayFont(T - 66, true));
  p.setPen(colour);
  p.drawText(box(L + 10, 8, L + M - 11, T - 51), Qt::AlignCenter, figure);

  // Progress bar.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor("#1E2328"));
  p.drawRoundedRect(QRectF(L + 16, T - 44, M - 32, 6), 3, 3);
  if (i >= 0 && planned > 0) {
    p.setBrush(colour);
    // An overrun segment keeps a full bar. With a 248 pixel track, 30 s of 120 s gives 0.25 and 62
    // pixels; the minimum of 6 leaves room for both rounded ends.
    const double part = std::clamp(elapsed / planned, 0.0, 1.0);
    const int w = std::max(6, static_cast<int>(std::floor(part * (M - 32))));
    p.drawRoundedRect(QRectF(L + 16, T - 44, w, 6), 3, 3);
  }

  // Caption.
  p.setFont(displayFont(11, false));
  p.setPen(QColor("#AEB4BA"));
  QString caption = "Segment countdown";
  if (i >= 0 && open) {
    caption = QStringLiteral("Open ended  \u00B7  elapsed");
  } else if (i >= 0) {
    caption = QStringLiteral("Elapsed %1  \u00B7  Planned %2")
                  .arg(fmtDuration(elapsed, false), fmtDuration(planned, false));
    // The segment's own duration is in seconds. A duration of 120 with 150000 ms planned gives
    // 30000 ms added, which is shown; less than a second either way is not.
    const double added = planned - rd.data.segments[i].duration * 1000.0;
    if (std::fabs(added) >= 1000) caption += QStringLiteral(" (%1)").arg(fmtDuration(added, true));
  }
  p.drawText(box(L + 10, T - 33, L + M - 11, T - 18), Qt::AlignCenter, caption);

  // Show figures.
  const int cw = (static_cast<int>(W * 0.32) - 26) / 2;
  const int rh = (H - 20) / 2;
  const double over = rd.overUnder();
  // Within a second of plan reads "On time". Before the start the value is a dash, whatever
  // overUnder returns.
  const bool big = rd.started && std::fabs(over) >= 1000;
  const struct {
    QString caption, value;
    QColor colour;
  } cells[4] = {
      {"SHOW ELAPSED", fmtDuration(rd.showElapsed(), false),
       QColor(rd.started ? "#FFFFFF" : "#5C6670")},
      {"PLANNED TOTAL", fmtDuration(rd.plannedTotal(), false), QColor("#D8DADD")},
      {rd.finished ? "ENDED AT" : "PROJECTED END",
       count == 0 ? QStringLiteral("\u2014") : rd.projectedEnd().toString("HH:mm:ss"),
       QColor("#D8DADD")},
      {"OVER / UNDER",
       !rd.started ? QStringLiteral("\u2014")
       : big       ? fmtDuration(over, true) + (over > 0 ? " over" : " under")
                   : QStringLiteral("On time"),
       big ? QColor(over > 0 ? "#FF6B5B" : "#3CDC5A") : QColor("#D8DADD")},
  };
  // Filled row by row: k = 2, the end time, lands in the left column of the second row.
  for (int k = 0; k < 4; ++k) {
    const int cx = k % 2 == 0 ? R + 12 : R + 12 + cw;
    const int y0 = (k / 2) * rh;
    p.setFont(displayFont(10, false));
    p.setPen(QColor("#7F8890"));
    p.drawText(box(cx, y0 + 12, cx + cw - 9, y0 + 25), Qt::AlignLeft | Qt::AlignVCenter,
               cells[k].caption);
    p.setFont(displayFont(std::min(rh, 42) - 22, true));
    p.setPen(cells[k].colour);
    text(p, box(cx, y0 + 26, cx + cw - 9, y0 + rh + 7), cells[k].value,
         Qt::AlignLeft | Qt::AlignVCenter, cw - 8);
  }

  // Dividers.
  p.setPen(QColor("#1E2328"));
  p.drawLine(L, 12, L, H - 12);
  p.drawLine(R, 12, R, H - 12);
}

}  // namespace brv::show
