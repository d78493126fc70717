#pragma once
// Small text helpers of the as-run log's exports.
#include <cstdio>
#include <string>

namespace brv::asrun {

// printf-style formatting into a std::string (up to 1023 bytes).
inline std::string fmt(const char* format, auto... args) {
  char text[1024];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

// The text with tabs and line breaks turned into spaces.
inline std::string oneLine(std::string text) {
  for (char& c : text)
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  return text;
}

}  // namespace brv::asrun
