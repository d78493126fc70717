#include "engine/params.h"

#include <charconv>
#include <cmath>
#include <optional>

#include "state/api_error.h"

namespace brv {

namespace {

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool isDigit(char c) { return c >= '0' && c <= '9'; }

thread_local UnreadNumberWatch* runningWatch = nullptr;

}  // namespace

std::optional<double> readNumberValue(std::string_view text, bool decimalComma) {
  size_t i = 0, last = text.size();
  while (i < last && isSpace(text[i])) ++i;
  while (last > i && isSpace(text[last - 1])) --last;
  std::string body;
  bool negative = false;
  if (i < last && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  size_t digits = 0;
  while (i < last && isDigit(text[i])) body += text[i++], ++digits;
  if (i < last && (text[i] == '.' || (decimalComma && text[i] == ','))) {
    body += '.';
    ++i;
    while (i < last && isDigit(text[i])) body += text[i++], ++digits;
  }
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
  if (i == last || last - i > 9) return std::nullopt;
  int value = 0;
  for (; i < last; ++i) {
    if (!isDigit(text[i])) return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

UnreadNumberWatch::UnreadNumberWatch() : outer_(runningWatch) { runningWatch = this; }

UnreadNumberWatch::~UnreadNumberWatch() { runningWatch = outer_; }

void UnreadNumberWatch::note(const std::string& text) {
  if (runningWatch && !runningWatch->unread_) runningWatch->unread_ = text;
}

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
  if (t.size() >= 2 && (t[0] == '+' || t[0] == '-') && t[1] == '=') {
    read = readNumberValue(t.substr(2));
    const double step = read.value_or(0.0);
    result = t[0] == '+' ? current + step : current - step;
  } else if ((t.size() >= 2 && t[0] == '+') || (!t.empty() && t[0] == '-' && min >= 0)) {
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
  if (result < min) return min;
  return result < max ? result : max;
}

double requireNumberOf(const char* parameter, const std::string& text, double fallback) {
  const std::optional<double> read = readNumberValue(text);
  if (read) return *read;
  if (text.find_first_not_of(" \t") == std::string::npos) return fallback;
  throw ApiError(std::string(parameter) + " is not a number: " + text);
}

double requireValueNumber(const std::string& text, double fallback) {
  return requireNumberOf("Value", text, fallback);
}

std::optional<double> readTimeValue(std::string_view text) {
  double totalSeconds = 0;
  int parts = 0;
  size_t pos = 0;
  while (true) {
    const size_t colon = text.find(':', pos);
    std::string_view part = text.substr(pos, colon == std::string_view::npos ? colon : colon - pos);
    if (++parts > 3) return std::nullopt;
    while (!part.empty() && isSpace(part.front())) part.remove_prefix(1);
    while (!part.empty() && isSpace(part.back())) part.remove_suffix(1);
    // Digits with an optional point fraction, nothing else: the number
    // reader without its sign, comma and exponent.
    size_t digits = 0, i = 0;
    while (i < part.size() && isDigit(part[i])) ++i, ++digits;
    if (i < part.size() && part[i] == '.')
      for (++i; i < part.size() && isDigit(part[i]); ++i) ++digits;
    if (digits == 0 || i != part.size()) return std::nullopt;
    double value = 0;
    const auto [ptr, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (ec != std::errc() || ptr != part.data() + part.size()) return std::nullopt;
    totalSeconds = totalSeconds * 60 + value;
    if (colon == std::string_view::npos) break;
    pos = colon + 1;
  }
  const double ms = totalSeconds * 1000;
  if (!std::isfinite(ms) || ms > kMaxTimeMs) return std::nullopt;
  return ms;
}

double requireValueTime(const std::string& text) {
  if (const std::optional<double> ms = readTimeValue(text)) return *ms;
  if (text.find_first_not_of(" \t") == std::string::npos)
    throw ApiError(std::string("Value is empty: a time is needed (") + kTimeForms + ")");
  throw ApiError(std::string("Value is not a time (") + kTimeForms + "): " + text);
}

double parseTime(const std::string& text) { return readTimeValue(text).value_or(0); }

std::vector<std::string> splitList(const std::string& text) {
  std::vector<std::string> items;
  if (text.empty()) return items;
  size_t pos = 0;
  while (true) {
    const size_t comma = text.find(',', pos);
    if (comma == std::string::npos) {
      if (pos < text.size()) items.push_back(text.substr(pos));
      break;
    }
    items.push_back(text.substr(pos, comma - pos));
    pos = comma + 1;
  }
  return items;
}

}  // namespace brv
