// The texts in which .NET writes numbers and booleans, and their readers.
// Every function is locale independent and never throws.
#pragma once

#include <QString>

namespace brv::zaro {

// Single precision, 7 significant digits, shorter of fixed and exponent
// form; "0", "NaN", "Infinity", "-Infinity".
QString netFloat(double value);
// As netFloat, with 9 digits when 7 do not read back as the same float.
QString netFloatR(double value);
inline QString netBool(bool value) {
  return value ? QStringLiteral("True") : QStringLiteral("False");
}
inline QString xsBool(bool value) {
  return value ? QStringLiteral("true") : QStringLiteral("false");
}

// The trimmed text as a number with a point as decimal separator, else the
// fallback.
double toDouble(const QString& text, double fallback);
// Trimmed, lower case: "true"/"1" and "false"/"0", else the fallback.
bool toBool(const QString& text, bool fallback);
// Equal once both are narrowed to single precision.
bool sameFloat(double a, double b);

}  // namespace brv::zaro
