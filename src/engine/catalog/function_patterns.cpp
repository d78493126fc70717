#include "engine/catalog/function_patterns.h"

#include <algorithm>
#include <deque>
#include <regex>
#include <string_view>
#include <unordered_map>

namespace brv {

namespace {

struct Compiled {
  FunctionPattern family;
  std::regex regex;
  // Literal text every matching name starts with; names without it skip
  // the regular expression.
  std::string prefix;
};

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
    if (name.compare(0, c.prefix.size(), c.prefix) != 0) continue;
    if (!std::regex_match(name, match, c.regex)) continue;
    groups.assign(match.size(), std::string());
    for (size_t i = 0; i < match.size(); ++i)
      if (match[i].matched) groups[i] = match[i].str();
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
      list.push_back({pattern, std::regex(pattern.pattern, std::regex::optimize),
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
