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
  if (!read) UnreadNumberWatch::note(text);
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

double parseTime(const std::string& text) {
  if (text.empty()) return 0;
  double total = 0;
  size_t pos = 0;
  while (true) {
    const size_t colon = text.find(':', pos);
    const std::string_view part = std::string_view(text).substr(
        pos, colon == std::string::npos ? std::string::npos : colon - pos);
    const auto n = readNumberValue(part, false);
    if (!n) return 0;
    total = total * 60 + *n;
    if (colon == std::string::npos) break;
    pos = colon + 1;
  }
  return total * 1000;
}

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
