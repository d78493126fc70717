/*
 * Turns the rundown's current state into two small views, a status bar label and a box painted
 * over a monitor. The rundown's signals lead to refresh, which has the text built afresh and
 * touches the label just when the text differs. The box has no state of its own: its caller's
 * painting asks for it, and it reads the rundown each time. Both show the time left for a segment
 * with a planned duration and the time elapsed for an open-ended one.
 */
#include "show/rundown/ui/rundown_status.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "app/module_ext.h"
#include "show/rundown/rundown.h"
#include "show/rundown/rundown_texts.h"
#include "show/rundown/ui/rundown_window.h"
#include "show/rundown/ui/show_widgets.h"
#include "ui/guides/overlay_places.h"

namespace brv::show {

RundownStatus::RundownStatus(QWidget* parent) : QLabel(parent) {
  setCursor(Qt::PointingHandCursor);
  setToolTip(QStringLiteral("Rundown \u2014 click to open"));
  setStyleSheet(QStringLiteral("background:transparent;"));
  setTextFormat(Qt::RichText);
  Rundown& rd = Rundown::get();
  connect(&rd, &Rundown::ticked, this, &RundownStatus::refresh);
  connect(&rd, &Rundown::liveChanged, this, &RundownStatus::refresh);
  connect(&rd, &Rundown::dataChanged, this, &RundownStatus::refresh);
  // The first refresh waits for the event loop, so the label is shown or hidden after the code
  // creating it has finished with it.
  QTimer::singleShot(0, this, &RundownStatus::refresh);
}

// The cases are tested in order: no segments, show finished, a segment on air, and otherwise a
// summary. Finished comes before on air because a segment may still be current by then.
QString rundownStatusHtml() {
  const Rundown& rd = Rundown::get();
  const int count = static_cast<int>(rd.data.segments.size());
  if (count == 0) return {};
  const int i = rd.currentId.empty() ? -1 : rd.indexOf(rd.currentId);
  if (rd.finished) {
    const double over = rd.overUnder();
    QString part;
    // Less than a second either way is left out. 65000 ms over is added in red, 65000 ms under in
    // green.
    if (std::fabs(over) >= 1000)
      part = QStringLiteral(" <b style='color:%1'>%2</b>")
                 .arg(over > 0 ? "#FF6B5B" : "#3CDC5A", fmtDuration(over, true));
    return QStringLiteral("<span style='color:#AEB4BA'>\u2713 Show finished</span>%1").arg(part);
  }
  if (i >= 0) {
    const Segment& s = rd.data.segments[i];
    QString name = QString::fromStdString(s.name);
    // A name of 27 characters or more is cut to 25 plus an ellipsis, making 26.
    if (name.size() > 26) name = name.left(25) + QChar(0x2026);
    const double planned = rd.plannedMs(i);
    const QString mark = rd.running ? QStringLiteral("<span style='color:#FF4A3D'>\u25B6</span>")
                                    : QStringLiteral("<span style='color:#FFB020'>\u275A\u275A</span>");
    const QString time =
        planned > 0 ? fmtCountdown(rd.remaining()) : fmtDuration(rd.segmentElapsed(), false);
    // The name is escaped because the label shows rich text. It goes in with the last three texts
    // in a single arg call, so a "%5" within a name is not taken for a placeholder.
    return QStringLiteral("%1 <span style='color:#D8DADD'>%2/%3 %4</span> <b style='color:%5'>%6</b>")
        .arg(mark)
        .arg(i + 1)
        .arg(count)
        .arg(name.toHtmlEscaped(), remainingColour(rd.remaining(), planned <= 0).name(), time);
  }
  return QStringLiteral("<span style='color:#AEB4BA'>\u25A0 Rundown %1 segment%2 \u00B7 %3</span>")
      .arg(count)
      .arg(count == 1 ? "" : "s", fmtDuration(rd.plannedTotal(), false));
}

void RundownStatus::refresh() {
  const QString html = rundownStatusHtml();
  if (html.isEmpty()) {
    if (!isHidden()) hide();
    return;
  }
  // Ticks arrive often and mostly change nothing visible. shownHtml also survives hiding, so the
  // same text needs no new setText when the label returns.
  if (html != shownHtml) {
    shownHtml = html;
    setText(html);
  }
  if (isHidden()) show();
}

void RundownStatus::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) openRundown();
}

QWidget* createRundownStatus(QWidget* parent) { return new RundownStatus(parent); }

// On by default: a missing object, a missing key or a value that is not a boolean all count as
// true.
bool monitorOverlayOn() {
  const nlohmann::json blob = settingsExt("rundown");
  if (!blob.is_object()) return true;
  const auto it = blob.find("monitorOverlay");
  return it == blob.end() || !it->is_boolean() || it->get<bool>();
}

void drawMonitorCountdown(QPainter& p, const QRect& area, bool program) {
  if (!program) return;
  const Rundown& rd = Rundown::get();
  // Tests started and not running, so a show that is started but paused keeps its countdown.
  if (!rd.started || rd.finished || rd.currentId.empty()) return;
  const int i = rd.indexOf(rd.currentId);
  if (i < 0) return;
  if (!monitorOverlayOn()) return;
  const double planned = rd.plannedMs(i);
  const QString time =
      planned > 0 ? fmtCountdown(rd.remaining()) : fmtDuration(rd.segmentElapsed(), false);
  const QString label =
      QStringLiteral("%1. %2").arg(i + 1).arg(QString::fromStdString(rd.data.segments[i].name));
  const int W = area.right() - area.left() + 1;
  const int H = area.bottom() - area.top() + 1;
  // Sizes follow the monitor's height with a lower limit. For a height of 720, f is 51 and s is
  // 21; for 100, they are 10 and 8.
  const int f = std::max(10, H / 14);
  const int s = std::max(8, 5 * f / 12);
  const QFont timeFont = displayFont(f, true);
  const QFont labelFont = displayFont(s, false);
  const int t = QFontMetrics(timeFont).horizontalAdvance(time);
  const int l = QFontMetrics(labelFont).horizontalAdvance(label);
  // As wide as the label, up to a third of the monitor, but no narrower than the time. At 1280
  // wide, a label of 600 with a time of 150 gives 426, and the label is then elided.
  const int u = std::max(t, std::min(W / 3, l));
  const int m = f / 3;
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 170));
  // The corner's other boxes (an alert banner, a badge) stay in sight: the
  // countdown stands below them.
  const QRect box =
      guides::placeOverlay(QRect(area.right() - m - (u + f), area.top() + m, u + f, f + f / 2 + s));
  const int bx = box.left();
  p.drawRoundedRect(QRectF(box), f / 5.0, f / 5.0);
  // The box is f wider than the text, which leaves f / 2 on either side. The position comes from
  // the box as placed, since placeOverlay may have moved it.
  const int x1 = bx + f / 2;
  const int ly = box.top() + f / 6;
  p.setPen(QColor("#D8DADD"));
  p.setFont(labelFont);
  p.drawText(QRect(QPoint(x1, ly), QPoint(x1 + u - 1, ly + s + 1)),
             Qt::AlignRight | Qt::AlignVCenter,
             QFontMetrics(labelFont).elidedText(label, Qt::ElideRight, u));
  const int ty = ly + s;
  p.setPen(remainingColour(rd.remaining(), planned <= 0));
  p.setFont(timeFont);
  p.drawText(QRect(QPoint(x1, ty), QPoint(x1 + u - 1, ty + f + 1)), Qt::AlignRight | Qt::AlignVCenter,
             time);
}

}  // namespace brv::show
