/*
 * Turns colour and font-weight texts into Qt colours and numbers, trying the special forms first.
 * Text that is empty or not understood gives the caller's fallback, except inside rgb() and
 * rgba(), whose channels follow rules of their own.
 */
#include "titles/colour_parse.h"

#include <QString>
#include <QStringList>
#include <algorithm>
#include <cctype>

namespace brv::titles {
namespace {

// Leading blanks, an optional sign, then digits up to the first other
// character; no digits give 0.
long long leadingInteger(const QString& text) {
  const std::string s = text.toStdString();
  size_t i = 0;
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  long long n = 0;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
    // Once n has nine digits, further ones are skipped but still consumed, so n stays below
    // 1000000000 and cannot overflow.
    if (n < 100000000LL) n = n * 10 + (s[i] - '0');
    ++i;
  }
  return negative ? -n : n;
}

}  // namespace

QColor parseColour(const std::string& text, const QColor& fallback) {
  if (text.empty()) return fallback;
  QString t = QString::fromStdString(text).trimmed();
  const QString lower = t.toLower();
  if (lower.startsWith(QLatin1String("rgba(")) || lower.startsWith(QLatin1String("rgb("))) {
    QString inner = t.mid(t.indexOf('(') + 1);
    inner.chop(1);
    const QStringList parts = inner.split(',', Qt::KeepEmptyParts);
    // With fewer than three parts the text falls through to QColor::fromString, which rejects it,
    // so the fallback is returned.
    if (parts.size() > 2) {
      auto channel = [](const QString& p) {
        bool ok = false;
        const int v = p.trimmed().toInt(&ok);
        // A channel that is not a whole number counts as 0, so "50%" gives 0.
        return ok ? v : 0;
      };
      // Out-of-range channels give an invalid colour, as Qt's constructor does.
      const int r = channel(parts[0]), g = channel(parts[1]), b = channel(parts[2]);
      QColor c;
      if (r >= 0 && r <= 255 && g >= 0 && g <= 255 && b >= 0 && b <= 255) c = QColor(r, g, b);
      if (parts.size() > 3 && c.isValid()) {
        bool ok = false;
        const double a = parts[3].trimmed().toDouble(&ok);
        // Alpha is a fraction: 0.5 is half, 128 is clamped to 1, and an unreadable one gives 0.
        c.setAlphaF(static_cast<float>(std::clamp(ok ? a : 0.0, 0.0, 1.0)));
      }
      return c;
    }
  }
  if (lower == QLatin1String("transparent")) return QColor(0, 0, 0, 0);
  // Moves a trailing alpha to the front, where Qt expects it: #1F4FA880 becomes #801F4FA8.
  if (t.startsWith('#') && t.size() == 9) t = QLatin1Char('#') + t.mid(7, 2) + t.mid(1, 6);
  const QColor c = QColor::fromString(t);
  return c.isValid() ? c : fallback;
}

int parseWeight(const std::string& text, int fallback) {
  if (text.empty()) return fallback;
  const QString t = QString::fromStdString(text).toLower();
  if (t == QLatin1String("bold") || t == QLatin1String("bolder")) return 700;
  if (t == QLatin1String("normal") || t == QLatin1String("regular")) return 400;
  if (t == QLatin1String("light") || t == QLatin1String("lighter")) return 300;
  // Trailing text is ignored, so "600px" gives 600, while "0", "-5" and "abc" give the fallback.
  const long long n = leadingInteger(t);
  return n >= 1 ? static_cast<int>(std::min<long long>(n, 100000000LL)) : fallback;
}

}  // namespace brv::titles
