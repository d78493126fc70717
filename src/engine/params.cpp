/*
 * Turns text parameters into numbers, times and lists. readNumberValue does the reading for plain
 * numbers: parseNumber, parseRelative and the require... number readers differ in what they do
 * when it gives nothing. Times go through readTimeValue, which tries the clock form, then the unit
 * form, and checks the range once for its callers. parseRelative does not throw on unreadable
 * text; it reports it through a per-thread pointer to the innermost live UnreadNumberWatch, so a
 * watch must exist before the parsing starts.
 */
#include "engine/params.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <optional>
#include <string>

#include "state/api_error.h"

namespace brv {

namespace {

// Written out rather than taken from the C library, whose isspace depends on the locale and is
// undefined for a negative char.
bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Top of this thread's stack of watches, linked through outer_; null while none lives.
thread_local UnreadNumberWatch* runningWatch = nullptr;

}  // namespace

// Checks the grammar by hand and rebuilds the number in a form std::from_chars takes: no plus
// sign, and a point for the fraction. "1,5e3" becomes "1.5e3" and gives 1500. Because only digits
// can start the number, "inf" and "nan" never reach from_chars.
std::optional<double> readNumberValue(std::string_view text, bool decimalComma) {
  size_t i = 0, last = text.size();
  while (i < last && isSpace(text[i])) ++i;
  while (last > i && isSpace(text[last - 1])) --last;
  std::string body;
  bool negative = false;
  // The sign is kept out of the body and applied at the end.
  if (i < last && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  size_t digits = 0;
  while (i < last && isDigit(text[i])) body += text[i++], ++digits;
  // Without decimalComma a comma is left unread, so the check for trailing text refuses "1,5".
  if (i < last && (text[i] == '.' || (decimalComma && text[i] == ','))) {
    body += '.';
    ++i;
    while (i < last && isDigit(text[i])) body += text[i++], ++digits;
  }
  // Digits on either side of the point count together: "5." and ".5" read, "." and "-" do not.
  if (digits == 0) return std::nullopt;
  if (i < last && (text[i] == 'e' || text[i] == 'E')) {
    body += text[i++];
    if (i < last && (text[i] == '+' || text[i] == '-')) body += text[i++];
    size_t exponent = 0;
    while (i < last && isDigit(text[i])) body += text[i++], ++exponent;
    if (exponent == 0) return std::nullopt;
  }
  // Anything after the number ("5abc", "0x10", "50dB", "1,5,7") makes the
  // whole text no number.
  if (i != last) return std::nullopt;
  double value = 0;
  const auto [ptr, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
  // Beyond a double's range either way ("1e999", "1e-999") is no value
  // the caller can have meant as written.
  if (ec != std::errc() || ptr != body.data() + body.size() || !std::isfinite(value))
    return std::nullopt;
  return negative ? -value : value;
}

std::optional<int> readWholeValue(std::string_view text) {
  size_t i = 0, last = text.size();
  while (i < last && isSpace(text[i])) ++i;
  while (last > i && isSpace(text[last - 1])) --last;
  // Nine digits at most keep the value within 999999999, so the sum below cannot overflow a 32-bit
  // int. Leading zeros count towards the nine.
  if (i == last || last - i > 9) return std::nullopt;
  int value = 0;
  for (; i < last; ++i) {
    if (!isDigit(text[i])) return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// The constructor pushes this watch and the destructor puts the outer one back, so watches must
// end in reverse order on the thread that made them.
UnreadNumberWatch::UnreadNumberWatch() : outer_(runningWatch) { runningWatch = this; }

UnreadNumberWatch::~UnreadNumberWatch() { runningWatch = outer_; }

void UnreadNumberWatch::note(const std::string& text) {
  // Only the innermost watch is told, and it keeps its first text; later ones are dropped.
  if (runningWatch && !runningWatch->unread_) runningWatch->unread_ = text;
}

// Unreadable text gives the fallback silently; no watch is told.
double parseNumber(const std::string& text, double fallback) {
  if (text.empty()) return fallback;
  return readNumberValue(text).value_or(fallback);
}

double parseRelative(const std::string& text, double current, double min, double max) {
  size_t b = 0;
  while (b < text.size() && (text[b] == ' ' || text[b] == '\t')) ++b;
  const std::string_view t = std::string_view(text).substr(b);
  double result = current;
  std::optional<double> read;
  // Tested before the single sign, because "+=5" also starts with a plus and would not read as a
  // number whole.
  if (t.size() >= 2 && (t[0] == '+' || t[0] == '-') && t[1] == '=') {
    read = readNumberValue(t.substr(2));
    const double step = read.value_or(0.0);
    result = t[0] == '+' ? current + step : current - step;
  } else if ((t.size() >= 2 && t[0] == '+') || (!t.empty() && t[0] == '-' && min >= 0)) {
    // The text is read with its sign, so adding covers both directions: with min 0 and current 20,
    // "-5" gives 15. With min -100 the same text reaches the last branch and sets -5.
    read = readNumberValue(t);
    result = current + read.value_or(0.0);
  } else {
    read = readNumberValue(t);
    result = read.value_or(current);
  }
  // An empty (or blank) text asks for no change: the field stays as it is
  // and the call is done. Any other text that did not read is noted.
  if (!read && !t.empty() && t.find_first_not_of(" \t") != std::string_view::npos)
    UnreadNumberWatch::note(text);
  // The clamp also applies when nothing was read, so a current value outside the range is moved
  // into it.
  if (result < min) return min;
  return result < max ? result : max;
}

double requireNumberOf(const char* parameter, const std::string& text, double fallback) {
  const std::optional<double> read = readNumberValue(text);
  if (read) return *read;
  if (text.find_first_not_of(" \t") == std::string::npos) return fallback;
  throw ApiError(std::string(parameter) + " is not a number: " + text);
}

double requireDurationOf(const char* parameter, const std::string& text, double fallback) {
  // The fallback passes the same check: a negative one throws for a blank text.
  const double value = requireNumberOf(parameter, text, fallback);
  if (value < 0)
    throw ApiError(std::string(parameter) + " is below zero: " + text +
                   " (a duration is 0 or more)");
  return value;
}

double requireValueNumber(const std::string& text, double fallback) {
  return requireNumberOf("Value", text, fallback);
}

namespace {

// Digits at text[i..], with a fraction after a point or a comma when
// `fraction`; at most `maxWhole` digits before it. Moves `i` past what it
// read; nothing when no digit was read.
std::optional<double> readTimePart(std::string_view text, size_t& i, bool fraction,
                                   size_t maxWhole) {
  std::string body;
  size_t whole = 0, digits = 0;
  while (i < text.size() && isDigit(text[i])) body += text[i++], ++whole;
  if (fraction && i < text.size() && (text[i] == '.' || text[i] == ',')) {
    body += '.';
    ++i;
    while (i < text.size() && isDigit(text[i])) body += text[i++], ++digits;
    // A point or comma needs a digit after it here, so "2." is no time although readNumberValue
    // takes it.
    if (digits == 0) return std::nullopt;
  }
  if (whole + digits == 0 || whole > maxWhole) return std::nullopt;
  double value = 0;
  const auto [ptr, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
  if (ec != std::errc() || ptr != body.data() + body.size()) return std::nullopt;
  return value;
}

void skipBlanks(std::string_view text, size_t& i) {
  while (i < text.size() && isSpace(text[i])) ++i;
}

// "1:30", "1:02:03.5", "90", "2,5": parts between colons, blanks around
// each; the parts after the first take one or two digits, and only the last
// takes a fraction.
std::optional<double> readClockForm(std::string_view text) {
  const size_t colons = static_cast<size_t>(std::count(text.begin(), text.end(), ':'));
  if (colons > 2) return std::nullopt;
  double seconds = 0;
  size_t i = 0;
  for (size_t part = 0; part <= colons; ++part) {
    skipBlanks(text, i);
    const bool last = part == colons;
    // Only the first part may have more than two digits, so "90:00" and "120" read.
    const auto value = readTimePart(text, i, last, part == 0 ? std::string_view::npos : 2);
    if (!value) return std::nullopt;
    skipBlanks(text, i);
    // Also steps over the colon, so the next part starts behind it.
    if (!last && (i >= text.size() || text[i++] != ':')) return std::nullopt;
    // Each further part moves the earlier ones up by a factor of 60: "1:02:03.5" goes 1, 62,
    // 3723.5.
    seconds = seconds * 60 + *value;
  }
  if (i != text.size()) return std::nullopt;
  return seconds;
}

// "1h 30m", "90s", "2min", "1h 2m 3.5s", "10 sec": hours, minutes and
// seconds marked in that order, each at most once, blanks around them;
// hours and minutes whole. Letters in either case.
std::optional<double> readUnitForm(std::string_view text) {
  struct Unit {
    const char* names[2];
    double seconds;
    bool fraction;
  };
  // The longer name stands first: if "m" matched the start of "min", the letter check after the
  // unit would refuse the text.
  static constexpr Unit kUnits[] = {
      {{"h", nullptr}, 3600, false}, {{"min", "m"}, 60, false}, {{"sec", "s"}, 1, true}};
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  // Gives the length of the matched word, or 0 for no match, so the result serves as both test and
  // step.
  const auto startsWith = [&](size_t at, const char* word) {
    for (size_t k = 0; word[k]; ++k)
      if (at + k >= text.size() || lower(text[at + k]) != word[k]) return size_t(0);
    return std::char_traits<char>::length(word);
  };
  double seconds = 0;
  size_t i = 0, next = 0;
  bool any = false;
  skipBlanks(text, i);
  while (i < text.size()) {
    size_t at = i;
    // A fraction is accepted for now, as the unit that decides on it comes later; "1.5h" is
    // refused below.
    std::optional<double> value = readTimePart(text, at, true, std::string_view::npos);
    if (!value) return std::nullopt;
    const bool hasFraction =
        std::string_view(text.data() + i, at - i).find_first_of(".,") != std::string_view::npos;
    skipBlanks(text, at);
    // The search starts after the last unit used, which enforces the order and refuses repeats: in
    // "30m 1h" the "h" is no longer found.
    size_t unit = next, taken = 0;
    for (; unit < std::size(kUnits) && !taken; ++unit)
      for (const char* name : kUnits[unit].names)
        if (name && (taken = startsWith(at, name))) break;
    if (!taken) return std::nullopt;
    // The loop has already stepped past the match, so the unit found is at unit - 1 and unit
    // itself is where the next search starts.
    const Unit& u = kUnits[unit - 1];
    if (hasFraction && !u.fraction) return std::nullopt;
    // A letter straight after the unit ("2ms", "1hr") is no unit of these.
    at += taken;
    if (at < text.size() && lower(text[at]) >= 'a' && lower(text[at]) <= 'z') return std::nullopt;
    seconds += *value * u.seconds;
    any = true;
    next = unit;
    i = at;
    skipBlanks(text, i);
  }
  if (!any) return std::nullopt;
  return seconds;
}

}  // namespace

// The clock form takes unmarked numbers such as "90"; the unit form needs a unit after each
// number. Neither takes a sign, so the result is never negative.
std::optional<double> readTimeValue(std::string_view text) {
  std::optional<double> seconds = readClockForm(text);
  if (!seconds) seconds = readUnitForm(text);
  if (!seconds) return std::nullopt;
  const double ms = *seconds * 1000;
  if (!std::isfinite(ms) || ms > kMaxTimeMs) return std::nullopt;
  return ms;
}

std::optional<double> readSignedTimeValue(std::string_view text) {
  size_t i = 0;
  skipBlanks(text, i);
  double sign = 1;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    sign = text[i++] == '-' ? -1 : 1;
    // The number follows its sign straight away: "- 5" is no time.
    if (i >= text.size() || isSpace(text[i])) return std::nullopt;
  }
  // A second sign, as in "--5", is refused here because readTimeValue takes none.
  const std::optional<double> ms = readTimeValue(text.substr(i));
  if (!ms) return std::nullopt;
  return sign * *ms;
}

std::optional<double> readTimeOfDayValue(std::string_view text) {
  const std::optional<double> ms = readTimeValue(text);
  if (!ms || *ms >= kDayMs) return std::nullopt;
  return ms;
}

double requireValueTime(const std::string& text) {
  if (const std::optional<double> ms = readTimeValue(text)) return *ms;
  // Reached only when nothing was read; it just chooses between the two messages.
  if (text.find_first_not_of(" \t") == std::string::npos)
    throw ApiError(std::string("Value is empty: a time is needed (") + kTimeForms + ")");
  throw ApiError(std::string("Value is not a time (") + kTimeForms + "): " + text);
}

// The result does not tell an unreadable text from a real zero.
double parseTime(const std::string& text) { return readTimeValue(text).value_or(0); }

std::vector<std::string> splitList(const std::string& text) {
  std::vector<std::string> items;
  if (text.empty()) return items;
  size_t pos = 0;
  while (true) {
    const size_t comma = text.find(',', pos);
    if (comma == std::string::npos) {
      // Only a non-empty rest is added, so "a,,b," gives "a", "" and "b", and "," alone gives one
      // empty item.
      if (pos < text.size()) items.push_back(text.substr(pos));
      break;
    }
    items.push_back(text.substr(pos, comma - pos));
    pos = comma + 1;
  }
  return items;
}

}  // namespace brv
