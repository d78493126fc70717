// Small text helpers for names, keys and references.
//
// Byte-wise ASCII case folding: A to Z become a to z, every other byte (UTF-8
// sequences included) stays. Names, keys and references compare this way.
#pragma once

#include <string>
#include <string_view>

namespace brv {

inline std::string asciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// `text` without blanks and tabs at either end; other white space stays.
inline std::string trimBlanksAndTabs(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
  while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
  return std::string(text.substr(b, e - b));
}

}  // namespace brv
