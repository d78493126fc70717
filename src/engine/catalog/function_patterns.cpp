#include "engine/catalog/function_patterns.h"

#include <algorithm>
#include <cctype>
#include <deque>
#include <regex>
#include <string_view>
#include <unordered_map>

namespace brv {

namespace {

struct Compiled {
  FunctionPattern family;
  // Matched without regard to letter case, as catalog names are.
  std::regex regex;
  // Literal text every matching name starts with, in any letter case;
  // names without it skip the regular expression.
  std::string prefix;
};

bool sameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// The bodies of the pattern's groups, in the order of their opening
// parentheses (a group's index less one).
std::vector<std::string_view> groupBodies(std::string_view pattern) {
  std::vector<std::string_view> bodies;
  std::vector<std::pair<std::size_t, std::size_t>> open;  // start, index
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '\\') {
      ++i;
    } else if (c == '(') {
      open.emplace_back(i + 1, bodies.size());
      bodies.emplace_back();
    } else if (c == ')' && !open.empty()) {
      bodies[open.back().second] = pattern.substr(open.back().first, i - open.back().first);
      open.pop_back();
    }
  }
  return bodies;
}

// A group's text in the letter case the pattern writes it: where the group
// is a choice of plain words ("On|Off"), the word it matched; where it
// chooses among capital letters ("[A-G]|X"), in capitals; as matched
// otherwise.
std::string groupInPatternCase(std::string_view body, const std::string& matched) {
  if (body.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789|[]-") ==
      std::string_view::npos) {
    std::string upper = matched;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
  }
  if (body.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789|") !=
      std::string_view::npos)
    return matched;
  for (std::size_t from = 0; from <= body.size();) {
    const std::size_t bar = std::min(body.find('|', from), body.size());
    if (sameLetters(body.substr(from, bar - from), matched))
      return std::string(body.substr(from, bar - from));
    from = bar + 1;
  }
  return matched;
}

// The name in the letter case of its family's pattern: the literal text
// outside the groups as the pattern writes it, each top-level group as
// groupInPatternCase gives it. A pattern with more than letters, digits and
// groups outside its groups leaves the name as received.
std::string nameInPatternCase(std::string_view pattern, const std::string& name,
                              PatternGroups& groups) {
  const std::vector<std::string_view> bodies = groupBodies(pattern);
  for (std::size_t i = 1; i < groups.size() && i - 1 < bodies.size(); ++i)
    groups[i] = groupInPatternCase(bodies[i - 1], groups[i]);
  std::string out;
  std::size_t group = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (std::isalnum(static_cast<unsigned char>(c))) {
      out += c;
      continue;
    }
    if (c != '(') return name;
    // A top-level group: its text, then past its closing parenthesis and
    // an optional '?'.
    ++group;
    if (group < groups.size()) out += groups[group];
    int depth = 0;
    for (; i < pattern.size(); ++i) {
      if (pattern[i] == '\\')
        ++i;
      else if (pattern[i] == '(' && ++depth > 1)
        ++group;  // a nested group's number
      else if (pattern[i] == ')' && --depth == 0)
        break;
    }
    if (i + 1 < pattern.size() && pattern[i + 1] == '?') ++i;
  }
  return sameLetters(out, name) ? out : name;
}

// A deque, so that the families handed out stay where they are when later
// ones are added.
std::deque<Compiled>& families() {
  static std::deque<Compiled> list;
  return list;
}

// What a name matched the last time it was looked up: the family (null for
// none) and its groups. Names repeat (a shortcut, a fader, a script loop),
// while a regular expression match costs far more than a hash look-up. The
// memo is emptied when families are added and when it grows past a bound,
// so that a caller sending ever new names cannot make it grow without end.
struct Memo {
  const FunctionPattern* family = nullptr;
  PatternGroups groups;
};
constexpr std::size_t kMemoLimit = 4096;

std::unordered_map<std::string, Memo>& memo() {
  static std::unordered_map<std::string, Memo> map;
  return map;
}

// The literal text at the start of `pattern`: up to the first special
// character, less a last character that a quantifier makes optional; empty
// when the pattern has an alternative outside any group.
std::string literalPrefix(std::string_view pattern) {
  int depth = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '\\') ++i;
    else if (c == '(') ++depth;
    else if (c == ')') --depth;
    else if (c == '|' && depth == 0) return {};
  }
  static constexpr std::string_view kSpecial = "\\^$.|?*+()[]{}";
  std::size_t end = pattern.find_first_of(kSpecial);
  if (end == std::string_view::npos) end = pattern.size();
  if (end > 0 && end < pattern.size() && std::string_view("?*{").find(pattern[end]) != std::string_view::npos)
    --end;
  return std::string(pattern.substr(0, end));
}

const FunctionPattern* matchOnce(const std::string& name, PatternGroups& groups) {
  std::smatch match;
  for (const Compiled& c : families()) {
    if (!sameLetters(std::string_view(name).substr(0, c.prefix.size()), c.prefix)) continue;
    if (!std::regex_match(name, match, c.regex)) continue;
    groups.assign(match.size(), std::string());
    for (size_t i = 0; i < match.size(); ++i)
      if (match[i].matched) groups[i] = match[i].str();
    groups[0] = nameInPatternCase(c.family.pattern, name, groups);
    return &c.family;
  }
  return nullptr;
}

}  // namespace

void registerFunctionPatterns(const std::vector<FunctionPattern>& patterns) {
  auto& list = families();
  for (const auto& pattern : patterns) {
    const bool known = std::any_of(list.begin(), list.end(), [&](const Compiled& c) {
      return c.family.pattern == pattern.pattern;
    });
    if (!known)
      list.push_back({pattern,
                      std::regex(pattern.pattern, std::regex::optimize | std::regex::icase),
                      literalPrefix(pattern.pattern)});
  }
  memo().clear();
}

const FunctionPattern* matchFunctionPattern(const std::string& name, PatternGroups& groups) {
  auto& known = memo();
  if (auto it = known.find(name); it != known.end()) {
    groups = it->second.groups;
    return it->second.family;
  }
  groups.clear();
  const FunctionPattern* family = matchOnce(name, groups);
  if (known.size() >= kMemoLimit) known.clear();
  known.emplace(name, Memo{family, groups});
  return family;
}

}  // namespace brv
