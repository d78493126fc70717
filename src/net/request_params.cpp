/*
 * Splits a URL query into pairs, decodes them and stores them in a function call. parseQuery
 * drives forEachQueryPair, which decodes both halves with urlDecode, and canonicalParam then picks
 * the key to store under. Splitting comes before decoding, so an escaped "%26" or "%3D" stays part
 * of its name or value.
 */
#include "net/request_params.h"

#include "state/ascii.h"

#include <map>
#include <string_view>

namespace brv::net {

namespace {

char asciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string canonicalParam(const std::string& name) {
  // The keys have to be lower case, because the name is lowered before the lookup.
  static const std::map<std::string, std::string> table{
      {"function", "Function"},
      {"input", "Input"},
      {"value", "Value"},
      {"duration", "Duration"},
      {"selectedname", "SelectedName"},
      {"selectedindex", "SelectedIndex"},
      {"mix", "Mix"},
      {"channel", "Channel"},
      {"layer", "Layer"},
      {"xmltext", "XMLTEXT"},
      {"xpath", "XPath"},
  };
  if (const auto it = table.find(asciiLower(name)); it != table.end()) return it->second;
  std::string out = name;
  if (!out.empty()) out[0] = asciiUpper(out[0]);
  return out;
}

std::string urlDecode(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Both digits must lie inside the text: "%41" gives 4 * 16 + 1 = 65, an "A", while a closing
    // "%4" is copied unchanged.
    if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
        hexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      i += 2;
    } else if (c == '+') {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

void forEachQueryPair(const std::string& query,
                      const std::function<void(std::string, std::string)>& fn) {
  size_t start = 0;
  // The last piece sets `start` to size + 1, which ends the loop; an empty query yields one empty
  // piece, which is skipped.
  while (start <= query.size()) {
    size_t end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    const std::string_view piece(query.data() + start, end - start);
    start = end + 1;
    if (piece.empty()) continue;
    // The first "=" splits, so "a=b=c" has the value "b=c"; without one, substr takes the whole
    // piece as the name.
    const size_t eq = piece.find('=');
    std::string name = urlDecode(std::string(piece.substr(0, eq)));
    if (name.empty()) continue;
    std::string value =
        eq == std::string_view::npos ? std::string() : urlDecode(std::string(piece.substr(eq + 1)));
    fn(std::move(name), std::move(value));
  }
}

void parseQuery(const std::string& query, FunctionCall& call) {
  forEachQueryPair(query, [&call](std::string name, std::string value) {
    call[canonicalParam(name)] = std::move(value);
  });
}

}  // namespace brv::net
