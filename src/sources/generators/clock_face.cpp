/*
 * Turns clock params and a time in seconds, or the wall clock, into the ClockFace that is drawn
 * later. wallClockFace picks the mode and hands "Countdown To" on to countdownFace; durations get
 * their text from formatDuration through fmt. Remaining time is rounded up and elapsed time down,
 * so a countdown reaches zero only when it has really ended. Nothing is kept between calls, and
 * the caller passes in a fresh face.
 */
#include "sources/generators/clock_face.h"

#include <QDateTime>
#include <cmath>
#include <cstdio>

#include "sources/generators/gen_source.h"

namespace brv::gen {

QString formatDuration(double seconds, bool alwaysHours, bool showSeconds, bool tenths,
                       bool roundUp) {
  const double step = tenths ? 0.1 : showSeconds ? 1.0 : 60.0;
  // Rounds to the smallest unit shown: 59.2 s without tenths becomes 60 when rounding up and reads
  // "01:00". The small constant absorbs binary error, as 0.3 / 0.1 comes out just under 3 and
  // would otherwise be floored to 2.
  const double steps = roundUp ? std::ceil(seconds / step - 0.000001)
                               : std::floor(seconds / step + 0.000001);
  double v = std::max(steps * step, 0.0) * 10;
  // Keeps llround within the range of long long; infinity and NaN end up at this limit too.
  if (!std::isfinite(v) || v > 9e15) v = 9e15;
  const long long T = std::llround(v);
  QString out;
  long long hours = T / 36000;
  // T counts tenths of a second, so 864000 is one day. 90061 s gives T = 900610 and "1d 01:01:01".
  if (T >= 864000) {
    out = QString("%1d ").arg(T / 864000);
    hours = (T / 36000) % 24;
  }
  const long long minutes = (T / 600) % 60;
  const long long secs = (T / 10) % 60;
  const auto two = [](long long n) { return QString("%1").arg(n, 2, 10, QChar('0')); };
  if (showSeconds) {
    if (T >= 864000 || alwaysHours || hours >= 1)
      out += two(hours) + ":" + two(minutes) + ":" + two(secs);
    else
      out += two(minutes) + ":" + two(secs);
    if (tenths) out += "." + QString::number(T % 10);
  } else {
    out += two(hours) + ":" + two(minutes);
  }
  return out;
}

namespace {

QString fmt(const Params& p, double seconds, bool roundUp) {
  return formatDuration(seconds, p.flag("alwaysHours", false), p.flag("seconds", true),
                        p.flag("tenths", false), roundUp);
}

}  // namespace

// R is the time remaining, S the full length and Z the time since zero. While R is above zero the
// `end` setting plays no part.
void countdownFace(ClockFace& face, const Params& p, double R, double S, double Z) {
  const std::string end = p.str("end", "Stop at Zero");
  const double warn = p.num("warn", 0);
  const double blink = p.num("blink", 0);
  if (R > 0) {
    face.seconds = R;
    face.text = fmt(p, R, true);
    face.warn = warn > 0 && R <= warn;
    face.blinkZone = blink > 0 && R <= blink;
    // R falls, so a fraction below 0.5 is the later half of a second: 5.3 is dark, 5.7 is lit.
    // After zero z rises, and the test turns round to match.
    if (face.blinkZone) face.blinkOff = (R - std::floor(R)) < 0.5;
    // Without a length, progress keeps the value it came with. More time than the length, such as
    // 900 of 600, still gives a full bar.
    if (S > 0) face.progress = std::min(R / S, 1.0);
    face.span = S;
    return;
  }
  face.seconds = 0;
  face.progress = 0;
  face.warn = warn > 0;
  face.blinkZone = blink > 0;
  const double z = std::max(Z, 0.0);
  const bool blinkOff = (z - std::floor(z)) >= 0.5;
  if (end == "Blink") {
    face.blinkOff = blinkOff;
    face.text = fmt(p, 0, true);
  } else if (end == "Count Negative" || end == "Count Negative + Blink") {
    if (end == "Count Negative + Blink") face.blinkOff = blinkOff;
    face.overtime = true;
    // The time past zero is stored as a positive value and rounded down, so 65.7 s over gives
    // "01:05". The minus sign is left to the drawing code, which reads `overtime`.
    face.seconds = -R;
    face.text = fmt(p, -R, false);
    face.progress = 1;
  } else if (end == "Hide") {
    face.text = fmt(p, 0, true);
    face.hidden = true;
  } else {
    face.text = fmt(p, 0, true);
  }
  // A countdown of no length has nothing to show on a bar.
  if (S <= 0) face.progress = -1;
}

void stopwatchFace(ClockFace& face, const Params& p, double elapsed) {
  face.seconds = elapsed;
  face.text = fmt(p, elapsed, false);
  // The bar fills once a minute: 75 s gives 0.25.
  face.progress = std::fmod(elapsed, 60.0) / 60.0;
}

bool zoneOffset(const std::string& zone, int& minutes) {
  if (zone.empty() || zone == "Local") return false;
  if (zone == "UTC" || zone == "GMT") {
    minutes = 0;
    return true;
  }
  char sign = 0;
  int h = 0;
  int m = 0;
  // %c takes the sign, so the hours are read without it and the minutes share it. "UTC+05:30"
  // gives 330; "UTC-3" stops after two fields and gives -180. On false, `minutes` is left as it
  // was.
  const int read = std::sscanf(zone.c_str(), "UTC%c%d:%d", &sign, &h, &m);
  if (read < 2) return false;
  if (read < 3) m = 0;
  minutes = h * 60 + m;
  if (sign == '-') minutes = -minutes;
  return true;
}

ClockFace wallClockFace(const Params& p, double* remaining) {
  ClockFace face;
  const std::string mode = p.str("mode", "Time of Day");
  int offset = 0;
  const bool fixed = zoneOffset(p.str("timezone", ""), offset);
  const qint64 nowMs = wallClockMs();
  // With a fixed zone the UTC time is shifted, so that its date and time fields read as local time
  // there. It is then no longer the true instant, which is why "Time Since" subtracts from nowMs.
  const QDateTime now = fixed ? QDateTime::fromMSecsSinceEpoch(nowMs, Qt::UTC)
                                    .addSecs(qint64(offset) * 60)
                              : QDateTime::fromMSecsSinceEpoch(nowMs);
  if (mode == "Countdown To") {
    QTime target = QTime::fromString(QString::fromStdString(p.str("target", "20:00:00")),
                                     "HH:mm:ss");
    if (!target.isValid()) target = QTime(20, 0);
    double D = (target.msecsSinceStartOfDay() - now.time().msecsSinceStartOfDay()) / 1000.0;
    // A target more than twelve hours back is taken as tomorrow's: 00:30 seen at 23:00 gives
    // -81000, then 5400 s. One passed more recently stays negative and counts as overtime.
    if (D < -43200) D += 86400;
    if (remaining) *remaining = D;
    countdownFace(face, p, D, p.num("span", 600), -D);
    return face;
  }
  if (mode == "Time Since") {
    const QString sinceText = QString::fromStdString(p.str("since", "2026-01-01T00:00:00"));
    QDateTime since = QDateTime::fromString(sinceText, Qt::ISODate);
    if (fixed) {
      // The typed date is meant in the chosen zone: midnight at UTC+05:30 is 18:30 UTC on the day
      // before.
      since = QDateTime(since.date(), since.time(), Qt::UTC).addSecs(-qint64(offset) * 60);
    }
    // An unreadable date counts from now.
    const double E = since.isValid() ? (nowMs - since.toMSecsSinceEpoch()) / 1000.0 : 0.0;
    const double magnitude = std::abs(E);
    face.seconds = magnitude;
    // A date still ahead gets a minus sign and is rounded up like a countdown.
    face.text = (E < 0 ? "-" : "") + fmt(p, magnitude, E < 0);
    face.progress = std::fmod(magnitude, 60.0) / 60.0;
    return face;
  }
  const QTime t = now.time();
  face.seconds = t.msecsSinceStartOfDay() / 1000.0;
  const bool hour24 = p.flag("hour24", true);
  const bool seconds = p.flag("seconds", true);
  const auto two = [](int n) { return QString("%1").arg(n, 2, 10, QChar('0')); };
  if (hour24) {
    face.text = two(t.hour()) + ":" + two(t.minute());
  } else {
    // Hours 0 and 12 both show as 12; 13 shows as 1, without a leading zero.
    const int h12 = t.hour() % 12 == 0 ? 12 : t.hour() % 12;
    face.text = QString::number(h12) + ":" + two(t.minute());
    face.ampm = t.hour() < 12 ? "AM" : "PM";
  }
  if (seconds) {
    face.text += ":" + two(t.second());
    if (p.flag("tenths", false)) face.text += "." + QString::number(t.msec() / 100);
  }
  if (p.flag("date", false)) {
    const std::string f = p.str("dateFormat", "Long");
    const char* pattern = "dddd, d MMMM yyyy";
    if (f == "Short") pattern = "ddd d MMM";
    if (f == "Numeric") pattern = "dd.MM.yyyy";
    if (f == "ISO") pattern = "yyyy-MM-dd";
    if (f == "US") pattern = "MM/dd/yyyy";
    // The default locale supplies the language of the day and month names.
    face.date = QLocale().toString(now.date(), QString(pattern));
  }
  face.progress = std::fmod(face.seconds, 60.0) / 60.0;
  return face;
}

}  // namespace brv::gen
