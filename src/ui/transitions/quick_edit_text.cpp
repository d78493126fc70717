#include "ui/transitions/quick_edit_text.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace brv {

namespace {

// Seconds of a part; not a number (or not finite) counts as 0. Very long
// digit strings read as doubles and are bounded afterwards.
double number(const QString& part) {
  bool ok = false;
  const double v = part.trimmed().toDouble(&ok);
  return ok && std::isfinite(v) ? v : 0.0;
}

// At most a hundred years of seconds: beyond that a clock has no meaning
// and the integer conversions below would overflow.
constexpr double kMaxSeconds = 100.0 * 365 * 24 * 3600;

}  // namespace

QString clockText(double ms) {
  const double seconds = std::min(std::max(ms, 0.0) / 1000.0, kMaxSeconds);
  const long long s = std::llround(seconds);
  return QString("%1:%2").arg(s / 60, 2, 10, QChar('0')).arg(s % 60, 2, 10, QChar('0'));
}

double parseClockEntry(const QString& text) {
  const QStringList parts = text.trimmed().split(':', Qt::KeepEmptyParts);
  double seconds = parts.size() == 2 ? number(parts[0]) * 60 + number(parts[1])
                   : parts.size() == 1 ? number(parts[0])
                                       : 0.0;
  return std::clamp(seconds, 0.0, kMaxSeconds);
}

}  // namespace brv
