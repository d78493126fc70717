/*
 * Parses JSON text under limits on size and nesting, and words failures for an operator. The
 * public readers share readInto, which checks the size, then scans the depth, and only then runs
 * the parser, so a text over a limit is never parsed. The depth scan does not validate; malformed
 * text that passes it is left for the parser to refuse.
 */
#include "state/json_reader.h"

#include <algorithm>

namespace brv {

bool jsonDepthWithin(std::string_view text, int maxDepth, bool comments) {
  int depth = 0;
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n; ++i) {
    const char c = text[i];
    if (c == '"') {
      // Brackets inside strings must not count. Stepping over the character after a backslash
      // keeps an escaped quote from ending the string early.
      for (++i; i < n && text[i] != '"'; ++i)
        if (text[i] == '\\') ++i;
    } else if (c == '[' || c == '{') {
      if (++depth > maxDepth) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    } else if (comments && c == '/' && i + 1 < n) {
      if (text[i + 1] == '/') {
        while (i < n && text[i] != '\n') ++i;
      } else if (text[i + 1] == '*') {
        const std::size_t end = text.find("*/", i + 2);
        if (end == std::string_view::npos) return true;  // the parser refuses it
        i = end + 1;
      }
    }
  }
  return true;
}

namespace {

// Why a text is no JSON, in words an operator reads: where the reading
// stopped, by line and column, rather than the parser's own report.
std::string notJsonText(std::string_view text, const nlohmann::json::exception& e) {
  if (text.find_first_not_of(" \t\r\n") == std::string_view::npos)
    return "The text is empty: it holds no JSON";
  // Other library exceptions, such as the one for a number too large for a double, carry no byte
  // position.
  const auto* parse = dynamic_cast<const nlohmann::json::parse_error*>(&e);
  if (!parse) return "The text is not valid JSON";
  // The parser counts the bytes it read, the one it stopped at included.
  const std::size_t at = std::min<std::size_t>(parse->byte > 0 ? parse->byte - 1 : 0, text.size());
  // For "{\n  x}" the parser stops at byte 5, so at is 4, the line is 2 and the column 4 - 2 + 1 =
  // 3. Columns count bytes, not characters.
  const std::string_view before = text.substr(0, at);
  const std::size_t line =
      1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
  const std::size_t lineStart = before.rfind('\n');
  const std::size_t column = at - (lineStart == std::string_view::npos ? 0 : lineStart + 1) + 1;
  if (at >= text.size())
    return "The text is not valid JSON: it ends before the document does (line " +
           std::to_string(line) + ")";
  return "The text is not valid JSON: it cannot be read from line " + std::to_string(line) +
         ", column " + std::to_string(column);
}

template <class J>
bool readInto(std::string_view text, J& out, std::string* error, const JsonLimits& limits) {
  if (text.size() > limits.maxBytes) {
    if (error) *error = "JSON document too large";
    return false;
  }
  if (!jsonDepthWithin(text, limits.maxDepth, limits.comments)) {
    if (error) *error = "JSON nested too deeply";
    return false;
  }
  try {
    // Assigned only once parsing has succeeded, so out keeps its old value on failure.
    out = J::parse(text.begin(), text.end(), nullptr, true, limits.comments);
    return true;
  } catch (const nlohmann::json::exception& e) {
    if (error) *error = notJsonText(text, e);
    return false;
  }
}

}  // namespace

bool readJson(std::string_view text, nlohmann::json& out, std::string* error, const JsonLimits& limits) {
  return readInto(text, out, error, limits);
}

bool readJson(std::string_view text, nlohmann::ordered_json& out, std::string* error,
              const JsonLimits& limits) {
  return readInto(text, out, error, limits);
}

// Callers test is_discarded() for failure; the valid text "null" gives an ordinary null instead.
nlohmann::json readJson(std::string_view text, const JsonLimits& limits) {
  nlohmann::json out;
  if (!readInto(text, out, nullptr, limits)) return nlohmann::json(nlohmann::json::value_t::discarded);
  return out;
}

nlohmann::ordered_json readOrderedJson(std::string_view text, const JsonLimits& limits) {
  nlohmann::ordered_json out;
  if (!readInto(text, out, nullptr, limits))
    return nlohmann::ordered_json(nlohmann::ordered_json::value_t::discarded);
  return out;
}

}  // namespace brv
