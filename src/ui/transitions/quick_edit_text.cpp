#include "ui/transitions/quick_edit_text.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

#include "engine/params.h"

namespace brv {

namespace {

// At most a hundred years of seconds: beyond that a clock has no meaning
// and the integer conversions below would overflow.
constexpr double kMaxSeconds = 100.0 * 365 * 24 * 3600;

}  // namespace

QString clockText(double ms) {
  const double seconds = std::min(std::max(ms, 0.0) / 1000.0, kMaxSeconds);
  const long long s = std::llround(seconds);
  return QString("%1:%2").arg(s / 60, 2, 10, QChar('0')).arg(s % 60, 2, 10, QChar('0'));
}

std::optional<double> parseClockEntry(const QString& text) {
  const std::optional<double> ms = readTimeValue(text.toStdString());
  if (!ms) return std::nullopt;
  return std::min(*ms / 1000.0, kMaxSeconds);
}

}  // namespace brv
