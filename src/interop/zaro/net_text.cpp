/*
 * Numbers are narrowed to single precision on their way to text, and sameFloat compares at that
 * same precision. The readers report no failure; they hand back the caller's fallback.
 */
#include "interop/zaro/net_text.h"

#include <cmath>

namespace brv::zaro {

QString netFloat(double value) {
  if (std::isnan(value)) return QStringLiteral("NaN");
  if (std::isinf(value))
    return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
  const float f = static_cast<float>(value);
  // A finite double beyond the float range, such as 1e39, turns infinite only through the
  // narrowing.
  if (std::isinf(f)) return f > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
  // Also catches negative zero, which would print as "-0".
  if (f == 0.0f) return QStringLiteral("0");
  return QString::number(static_cast<double>(f), 'G', 7);
}

QString netFloatR(double value) {
  if (!std::isfinite(value)) return netFloat(value);
  const float f = static_cast<float>(value);
  if (!std::isfinite(f)) return netFloat(f);
  if (f == 0.0f) return QStringLiteral("0");
  const QString seven = QString::number(static_cast<double>(f), 'G', 7);
  bool ok = false;
  // 16777216 gives "1.677722E+07", which reads back as 16777220, so nine digits are used:
  // "16777216".
  if (seven.toFloat(&ok) == f && ok) return seven;
  return QString::number(static_cast<double>(f), 'G', 9);
}

double toDouble(const QString& text, double fallback) {
  bool ok = false;
  const double value = text.trimmed().toDouble(&ok);
  return ok ? value : fallback;
}

bool toBool(const QString& text, bool fallback) {
  const QString t = text.trimmed().toLower();
  if (t == QLatin1String("true") || t == QLatin1String("1")) return true;
  if (t == QLatin1String("false") || t == QLatin1String("0")) return false;
  return fallback;
}

bool sameFloat(double a, double b) { return static_cast<float>(a) == static_cast<float>(b); }

}  // namespace brv::zaro
