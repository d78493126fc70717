#include "engine/params.h"

#include <charconv>
#include <optional>

#include "state/api_error.h"

namespace brv {

namespace {

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads a decimal floating-point number from the start of `text`. Only the
// plain decimal form is accepted (no "inf", "nan" or hexadecimal), and the
// result does not depend on the process locale.
std::optional<double> readNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && isSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const size_t body = i;
  size_t digits = 0;
  while (i < text.size() && isDigit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && isDigit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    if (j < text.size() && isDigit(text[j])) {
      while (j < text.size() && isDigit(text[j])) ++j;
      i = j;
    }
  }
  double value = 0;
  const auto [ptr, ec] = std::from_chars(text.data() + body, text.data() + i, value);
  if (ec != std::errc() || ptr != text.data() + i) return std::nullopt;
  return negative ? -value : value;
}

std::optional<double> readNumberWithComma(std::string_view text) {
  std::string copy(text);
  for (char& c : copy)
    if (c == ',') c = '.';
  return readNumber(copy);
}

thread_local UnreadNumberWatch* runningWatch = nullptr;

}  // namespace

UnreadNumberWatch::UnreadNumberWatch() : outer_(runningWatch) { runningWatch = this; }

UnreadNumberWatch::~UnreadNumberWatch() { runningWatch = outer_; }

void UnreadNumberWatch::note(const std::string& text) {
  if (runningWatch && !runningWatch->unread_) runningWatch->unread_ = text;
}

double parseNumber(const std::string& text, double fallback) {
  if (text.empty()) return fallback;
  return readNumberWithComma(text).value_or(fallback);
}

double parseRelative(const std::string& text, double current, double min, double max) {
  size_t b = 0;
  while (b < text.size() && (text[b] == ' ' || text[b] == '\t')) ++b;
  const std::string_view t = std::string_view(text).substr(b);
  double result = current;
  std::optional<double> read;
  if (t.size() >= 2 && (t[0] == '+' || t[0] == '-') && t[1] == '=') {
    read = readNumberWithComma(t.substr(2));
    const double step = read.value_or(0.0);
    result = t[0] == '+' ? current + step : current - step;
  } else if ((t.size() >= 2 && t[0] == '+') || (!t.empty() && t[0] == '-' && min >= 0)) {
    read = readNumberWithComma(t);
    result = current + read.value_or(0.0);
  } else {
    read = readNumberWithComma(t);
    result = read.value_or(current);
  }
  if (!read) UnreadNumberWatch::note(text);
  if (result < min) return min;
  return result < max ? result : max;
}

double requireNumberOf(const char* parameter, const std::string& text, double fallback) {
  const std::optional<double> read = readNumberWithComma(text);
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
    const auto n = readNumber(part);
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
