// OSC address patterns. Each segment is matched by a table over pattern
// tokens and text positions, kept one token row at a time, so a pattern of
// many stars costs pattern length times address length, never the
// exponential backtracking of a plain recursive matcher.
#include <string_view>
#include <utility>
#include <vector>

#include "control/osc/osc_codec.h"

namespace brv::osc {

namespace {

struct Token {
  char kind;                // 'c' character, '?', '*', '[' set, '{' list
  std::string_view body;    // the character, or the inside of a set or list
};

// Splits a segment pattern into tokens; false when a set or list is unclosed.
bool tokenize(std::string_view pattern, std::vector<Token>& tokens) {
  for (std::size_t p = 0; p < pattern.size();) {
    const char c = pattern[p];
    if (c == '?' || c == '*') {
      // Consecutive stars act as one.
      if (c != '*' || tokens.empty() || tokens.back().kind != '*') tokens.push_back({c, {}});
      ++p;
    } else if (c == '[' || c == '{') {
      const std::size_t close = pattern.find(c == '[' ? ']' : '}', p + 1);
      if (close == std::string_view::npos) return false;
      tokens.push_back({c, pattern.substr(p + 1, close - p - 1)});
      p = close + 1;
    } else {
      tokens.push_back({'c', pattern.substr(p, 1)});
      ++p;
    }
  }
  return true;
}

bool inSet(std::string_view body, char ch) {
  bool negate = false;
  if (!body.empty() && body[0] == '!') {
    negate = true;
    body.remove_prefix(1);
  }
  const auto x = static_cast<signed char>(ch);
  bool found = false;
  for (std::size_t i = 0; i < body.size() && !found;) {
    if (i + 2 < body.size() && body[i + 1] == '-') {
      auto lo = static_cast<signed char>(body[i]);
      auto hi = static_cast<signed char>(body[i + 2]);
      if (lo > hi) std::swap(lo, hi);
      found = x >= lo && x <= hi;
      i += 3;
    } else {
      found = body[i] == ch;
      ++i;
    }
  }
  return found != negate;
}

bool matchSegment(std::string_view pattern, std::string_view text) {
  thread_local std::vector<Token> tokens;
  thread_local std::vector<char> next, row;
  tokens.clear();
  if (!tokenize(pattern, tokens)) return false;
  const std::size_t n = text.size();
  // next[t]: the tokens after the current one match text[t..].
  next.assign(n + 1, 0);
  next[n] = 1;
  row.assign(n + 1, 0);
  for (std::size_t k = tokens.size(); k-- > 0;) {
    const Token& tok = tokens[k];
    for (std::size_t t = n + 1; t-- > 0;) {
      bool ok = false;
      switch (tok.kind) {
        case '*': ok = next[t] || (t < n && row[t + 1]); break;
        case '?': ok = t < n && next[t + 1]; break;
        case '[': ok = t < n && inSet(tok.body, text[t]) && next[t + 1]; break;
        case '{': {
          std::string_view rest = tok.body;
          while (!ok) {
            const std::size_t comma = rest.find(',');
            const std::string_view alt = rest.substr(0, comma);
            if (text.substr(t).substr(0, alt.size()) == alt && next[t + alt.size()]) ok = true;
            if (comma == std::string_view::npos) break;
            rest.remove_prefix(comma + 1);
          }
          break;
        }
        default: ok = t < n && text[t] == tok.body[0] && next[t + 1]; break;
      }
      row[t] = ok;
    }
    std::swap(row, next);
  }
  return next[0] != 0;
}

}  // namespace

bool hasWildcards(std::string_view text) {
  return text.find_first_of("?*[]{}") != std::string_view::npos;
}

bool match(std::string_view pattern, std::string_view address) {
  for (;;) {
    if (pattern.empty() || address.empty()) return pattern.empty() && address.empty();
    if (pattern[0] != '/' || address[0] != '/') return false;
    const std::size_t pe = pattern.find('/', 1);
    const std::size_t ae = address.find('/', 1);
    const std::string_view ps = pattern.substr(1, pe == std::string_view::npos ? pe : pe - 1);
    const std::string_view as = address.substr(1, ae == std::string_view::npos ? ae : ae - 1);
    if (!matchSegment(ps, as)) return false;
    if (pe == std::string_view::npos || ae == std::string_view::npos)
      return pe == std::string_view::npos && ae == std::string_view::npos;
    pattern.remove_prefix(pe);
    address.remove_prefix(ae);
  }
}

}  // namespace brv::osc
