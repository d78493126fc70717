/*
 * Turns dates, countdown states and "{0:...}" placeholders into the text a title shows.
 * Placeholders are cut out of the field text and passed to formatTitleDate or, when they hold a
 * target time and a format, to formatCountdown. The countdown functions first work out the counted
 * time from the clock value they are given, then format it or derive a colour and blink phase from
 * it. The current time comes in as an argument, so equal arguments give equal results.
 */
#include "titles/title_text.h"

#include <QRegularExpression>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace brv {
namespace {

const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};
const char* const kDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                             "Thursday", "Friday", "Saturday"};

// Pads but does not cut: 125 at width 2 stays "125", which lets hours run past 99.
std::string padded(long long value, int width) {
  std::string s = std::to_string(value);
  while (static_cast<int>(s.size()) < width) s.insert(s.begin(), '0');
  return s;
}

// compare stops at the end of the string, so a token longer than what is left does not match. pos
// must not lie past the end.
bool startsAt(const std::string& s, size_t pos, const char* token) {
  return s.compare(pos, std::char_traits<char>::length(token), token) == 0;
}

void replaceFirst(std::string& s, const char* token, const std::string& with) {
  const size_t at = s.find(token);
  if (at != std::string::npos) s.replace(at, std::char_traits<char>::length(token), with);
}

// The counted time of a countdown at clock time `now`.
double countedMs(const Countdown& c, double now) {
  // elapsed holds what was counted before startedAt. With elapsed 5000, startedAt 10000 and now
  // 12000 the result is 7000; when paused or stopped the clock is left out.
  return (c.running && !c.paused) ? c.elapsed + (now - c.startedAt) : c.elapsed;
}

std::string formatOf(const Countdown& c) { return c.format.empty() ? "HH:mm:ss" : c.format; }

std::string valueText(const Countdown& c, double counted) {
  const std::string fmt = formatOf(c);
  // A reverse countdown counts up, so it shows the counted time itself and takes no account of the
  // duration.
  if (c.reverse) return formatCountdown(counted, fmt);
  const bool negative = c.atZero == "Count Negative" || c.atZero == "Count Negative + Blink";
  // With a duration of 60000 and 65000 counted this gives "-00:00:05"; in the other modes the text
  // stays at zero.
  if (negative && counted > c.duration) return "-" + formatCountdown(counted - c.duration, fmt);
  return formatCountdown(std::max(c.duration - counted, 0.0), fmt);
}

double fraction(double v) { return v - std::floor(v); }

}  // namespace

std::string formatTitleDate(const QDateTime& when, const std::string& format) {
  const QDate d = when.date();
  const QTime t = when.time();
  // Hours 0 and 12 both read as 12, and 13 reads as 1.
  const int h12 = t.hour() % 12 == 0 ? 12 : t.hour() % 12;
  // An invalid date has month 0; the clamp keeps the index inside the table.
  const std::string month = kMonths[std::clamp(d.month(), 1, 12) - 1];
  // Qt numbers Monday 1 to Sunday 7, and the remainder turns Sunday into 0, the first name in the
  // table.
  const std::string day = kDays[d.dayOfWeek() % 7];
  // Longest tokens first within each letter, as the scanner tries them.
  const std::pair<const char*, std::string> tokens[] = {
      {"yyyy", std::to_string(d.year())},
      {"yy", padded(((d.year() % 100) + 100) % 100, 2)},
      {"MMMM", month},
      {"MMM", month.substr(0, 3)},
      {"MM", padded(d.month(), 2)},
      {"M", std::to_string(d.month())},
      {"dddd", day},
      {"ddd", day.substr(0, 3)},
      {"dd", padded(d.day(), 2)},
      {"d", std::to_string(d.day())},
      {"HH", padded(t.hour(), 2)},
      {"H", std::to_string(t.hour())},
      {"hh", padded(h12, 2)},
      {"h", std::to_string(h12)},
      {"mm", padded(t.minute(), 2)},
      {"m", std::to_string(t.minute())},
      {"ss", padded(t.second(), 2)},
      {"s", std::to_string(t.second())},
      {"tt", t.hour() < 12 ? "AM" : "PM"},
      {"fff", padded(t.msec(), 3)},
  };
  std::string out;
  size_t pos = 0;
  while (pos < format.size()) {
    bool matched = false;
    // Case matters: "MM" is the month and "mm" the minute. At 15:05, "h:mm tt" gives "3:05 PM".
    // Values go straight to the output and are not scanned again, so the letters of "March" are
    // not taken for tokens.
    for (const auto& [token, value] : tokens) {
      if (startsAt(format, pos, token)) {
        out += value;
        pos += std::char_traits<char>::length(token);
        matched = true;
        break;
      }
    }
    // Characters that start no token, such as separators, are copied as they are.
    if (!matched) out += format[pos++];
  }
  return out;
}

std::string formatCountdown(double ms, const std::string& format) {
  // Rounds down, so 1999 ms is one second. Infinite and not-a-number input counts as 0, since
  // converting it to an integer would be undefined.
  const double whole = std::isfinite(ms) ? std::floor(ms / 1000.0) : 0.0;
  const long long s = static_cast<long long>(std::max(whole, 0.0));
  std::string out = format;
  // The largest unit the format shows carries what lies above it: 1:30:00
  // in "mm:ss" is 90:00, not 30:00.
  const bool hours = format.find("HH") != std::string::npos;
  const bool minutes = format.find("mm") != std::string::npos;
  replaceFirst(out, "HH", padded(s / 3600, 2));
  replaceFirst(out, "mm", padded(hours ? (s % 3600) / 60 : s / 60, 2));
  // With "ss" as the sole unit, 90000 ms shows as 90; next to hours or minutes it shows as 30.
  replaceFirst(out, "ss", padded(hours || minutes ? s % 60 : s, 2));
  return out;
}

std::string expandTitlePlaceholders(const std::string& text, const QDateTime& now) {
  if (text.find("{0:") == std::string::npos) return text;
  static const QRegularExpression target(QStringLiteral("(\\d+):(\\d+)\\s*(AM|PM)?"),
                                         QRegularExpression::CaseInsensitiveOption);
  std::string out;
  size_t pos = 0;
  while (true) {
    const size_t open = text.find("{0:", pos);
    if (open == std::string::npos) {
      out += text.substr(pos);
      break;
    }
    // Without a closing brace the rest of the text is kept unchanged.
    const size_t close = text.find('}', open + 3);
    if (close == std::string::npos) {
      out += text.substr(pos);
      break;
    }
    out += text.substr(pos, open - pos);
    const std::string datePattern = text.substr(open + 3, close - open - 3);
    const size_t bar = datePattern.find('|');
    // "{0:}" and a pattern that starts with a bar are left in the text as written.
    if (datePattern.empty() || datePattern[0] == '|') {
      out += text.substr(open, close - open + 1);
    } else if (bar == std::string::npos) {
      out += formatTitleDate(now, datePattern);
    } else if (bar == datePattern.size() - 1) {
      out += formatTitleDate(now, datePattern.substr(0, bar));
    } else {
      // If no target time can be read, the moment stays at now and the span is 0.
      QDateTime moment = now;
      const QRegularExpressionMatch m = target.match(QString::fromStdString(datePattern.substr(0, bar)));
      if (m.hasMatch()) {
        bool ok = false;
        long long hour = m.captured(1).toLongLong(&ok);
        // Digits too long for 64 bits fail to convert and count as 0.
        if (!ok) hour = 0;
        long long minute = m.captured(2).toLongLong(&ok);
        if (!ok) minute = 0;
        const QString ampm = m.captured(3).toUpper();
        // 12 AM becomes 0, 12 PM stays 12 and 3 PM becomes 15.
        if (!ampm.isEmpty()) hour = hour % 12 + (ampm == QLatin1String("PM") ? 12 : 0);
        // Out of range parts are pulled in, so "25:70" means 23:59 and QTime gets a valid time.
        hour = std::clamp(hour, 0LL, 23LL);
        minute = std::clamp(minute, 0LL, 59LL);
        moment.setTime(QTime(static_cast<int>(hour), static_cast<int>(minute), 0));
        // A target already passed today means tomorrow's: at 16:00, "3:00 PM" leaves 23:00:00.
        if (moment < now) moment = moment.addDays(1);
      }
      out += formatCountdown(static_cast<double>(now.msecsTo(moment)), datePattern.substr(bar + 1));
    }
    pos = close + 1;
  }
  return out;
}

std::optional<std::string> titleCountdownText(const Countdown& c, double now) {
  // Tested first, so a countdown stopped part way also shows zero here. One that has counted
  // nothing, without that option, gives no text.
  if (!c.running && c.displayZeroWhenStopped) return formatCountdown(0, formatOf(c));
  if (!c.running && c.elapsed == 0) return std::nullopt;
  return valueText(c, countedMs(c, now));
}

std::string titleCountdownDisplay(const Countdown& c, double now) {
  if (c.running) return valueText(c, countedMs(c, now));
  // Unlike titleCountdownText, a time already counted goes before the zero option, and an
  // untouched countdown shows its full duration instead of nothing.
  if (c.elapsed != 0) return valueText(c, c.elapsed);
  return formatCountdown(c.displayZeroWhenStopped ? 0 : c.duration, formatOf(c));
}

CountdownStage titleCountdownStage(const Countdown& c, double now) {
  CountdownStage stage;
  if (!c.running) return stage;
  const double r = (c.duration - countedMs(c, now)) / 1000.0;
  if (r > 0) {
    // The blink range is tested before the warning range, so it wins where they overlap. With 7.7
    // seconds left the text shows and with 7.3 it is hidden; a paused countdown stays visible.
    if (c.blinkSeconds > 0 && r <= c.blinkSeconds) {
      stage.colour = c.blinkColour;
      stage.hidden = !c.paused && fraction(r) < 0.5;
    } else if (c.warnSeconds > 0 && r <= c.warnSeconds) {
      stage.colour = c.warnColour;
    }
    return stage;
  }
  // From zero on, a countdown that stops there and has no blink range keeps the warning colour, or
  // its own if no warning was set.
  if (c.blinkSeconds <= 0 && c.atZero == "Stop at Zero")
    stage.colour = c.warnSeconds > 0 ? c.warnColour : std::string();
  else
    stage.colour = c.blinkColour;
  // Here -r is the time since zero: the text shows at 0.2 seconds and is hidden at 0.7.
  if ((c.atZero == "Blink" || c.atZero == "Count Negative + Blink") && !c.paused)
    stage.hidden = fraction(-r) >= 0.5;
  return stage;
}

const std::vector<std::pair<std::string, std::string>>& titleClockFormats() {
  static const std::vector<std::pair<std::string, std::string>> formats = {
      {"Time of day 24 hour 00-24", "{0:HH:mm:ss}"},
      {"Time of day 24 hour 0-24", "{0:H:mm:ss}"},
      {"Time of day 12 hour 00-12", "{0:hh:mm:ss}"},
      {"Time of day 12 hour 0-12", "{0:h:mm:ss}"},
      {"Time of day 12 hour 0-12 with AM PM", "{0:h:mm tt}"},
      {"Countdown to Time", "{0:3:00 PM|HH:mm:ss}"},
      {"Date International", "{0:dd/MM/yy}"},
      {"Date USA", "{0:MM/dd/yy}"},
      {"Date and Time", "{0:dd/MM/yy H:mm:ss}"},
  };
  return formats;
}

}  // namespace brv
