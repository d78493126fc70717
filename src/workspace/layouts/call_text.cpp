/*
 * Reads numbers, comma lists and trimmed text from loosely written strings. Text that does not fit
 * gives an empty optional, 0 or an empty result instead of an error message.
 */
#include "workspace/layouts/call_text.h"

#include <cctype>
#include <charconv>

namespace brv::workspace {
namespace {

std::size_t firstNonBlank(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  return i;
}

}  // namespace

std::optional<double> leadingNumber(const std::string& text) {
  std::size_t i = firstNonBlank(text);
  // from_chars accepts a minus sign but no plus, so the plus is stepped over here.
  if (i < text.size() && text[i] == '+') ++i;
  double value = 0;
  const auto [end, error] = std::from_chars(text.data() + i, text.data() + text.size(), value);
  // A number out of a double's range also gives none.
  if (error != std::errc() || end == text.data() + i) return std::nullopt;
  return value;
}

int leadingInteger(const std::string& text) {
  std::size_t i = firstNonBlank(text);
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && value < 1000000000)
    value = value * 10 + (text[i++] - '0');
  return static_cast<int>(negative ? -value : value);
}

std::vector<std::string> commaParts(const std::string& text) {
  std::vector<std::string> parts;
  std::string part;
  for (const char c : text) {
    if (c == ',') {
      parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  // Only a last part with text in it is added here: "a,,b" gives "a", "" and "b", while "a," gives
  // just "a".
  if (!part.empty()) parts.push_back(part);
  return parts;
}

std::string trimmed(const std::string& text) {
  const std::size_t first = firstNonBlank(text);
  std::size_t last = text.size();
  while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1]))) --last;
  // For a text of blanks only, first equals the size, which substr allows: the result is empty.
  return text.substr(first, last - first);
}

}  // namespace brv::workspace
