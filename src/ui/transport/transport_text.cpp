/*
 * Turns times, pointer positions and marks into the texts, positions and visibility flags of a
 * transport bar. Times are milliseconds held as doubles, and the time texts go through formatTime,
 * which drops fractions of a second. No state is kept between calls.
 */
#include "ui/transport/transport_text.h"

#include <algorithm>
#include <cmath>

namespace brv::transport {

QString formatTime(double ms) {
  const long long s = static_cast<long long>(std::max(ms / 1000.0, 0.0));
  const long long hours = s / 3600;
  // 3725 s gives 1 hour, 62 - 60 = 2 minutes and 5 seconds: "01:02:05".
  const long long minutes = s / 60 - hours * 60;
  return QString("%1:%2:%3")
      .arg(hours, 2, 10, QChar('0'))
      .arg(minutes, 2, 10, QChar('0'))
      .arg(s % 60, 2, 10, QChar('0'));
}

QString timeText(double position, double duration, double markOut, const QString& prefix) {
  QString text = formatTime(position);
  if (duration > 0) {
    // At 10000 of 60000 with a mark out at 40000, the last part reads 00:00:30; past the mark,
    // formatTime holds it at zero.
    const double end = markOut > 0 ? std::min(duration, markOut) : duration;
    text += " / " + formatTime(duration) + " / " + formatTime(end - position);
  }
  return prefix + text;
}

QString listPrefix(int selectedIndex, int itemCount) {
  return QString("%1/%2  ").arg(selectedIndex + 1).arg(itemCount);
}

double seekPosition(double x, int width, double duration) {
  // Six pixels at each end lie outside the scale: on a 212 pixel bar, x = 106 gives 100 / 200,
  // half the duration. The lower bound of 1 avoids dividing by zero on narrow bars.
  const double f = std::clamp((x - 6.0) / std::max(width - 12, 1), 0.0, 1.0);
  return duration * f;
}

double wheelPosition(double position, double duration, double frameMs, int delta, bool shift) {
  const double step = shift ? frameMs * 10 : frameMs;
  // std::clamp needs an upper bound not below the lower one, hence the max on the duration.
  return std::clamp(delta > 0 ? position + step : position - step, 0.0, std::max(duration, 0.0));
}

Shown shownFor(bool exists, bool playable, bool items, bool isOutput, bool controlsUnderOutput) {
  if (!exists || !playable) return {};
  Shown s;
  s.shown = true;
  s.controls = controlsUnderOutput || !isOutput;
  s.listLike = items;
  return s;
}

std::vector<MarkItem> markItems(double position, double markIn, double markOut) {
  const QString now = formatTime(position);
  return {
      {QString("Mark In (%1)").arg(now), true, "MarkIn"},
      {QString("Mark Out (%1)").arg(now), true, "MarkOut"},
      {QString(), true, {}},
      {markIn >= 0 ? QString("Reset Mark In (%1)").arg(formatTime(markIn)) : "Reset Mark In",
       markIn >= 0, "MarkResetIn"},
      {markOut >= 0 ? QString("Reset Mark Out (%1)").arg(formatTime(markOut)) : "Reset Mark Out",
       markOut >= 0, "MarkResetOut"},
      {"Reset", markIn >= 0 || markOut >= 0, "MarkReset"},
  };
}

}  // namespace brv::transport
