#include "engine/catalog/function_patterns.h"

#include <algorithm>
#include <deque>
#include <regex>

namespace brv {

namespace {

struct Compiled {
  FunctionPattern family;
  std::regex regex;
};

// A deque, so that the families handed out stay where they are when later
// ones are added.
std::deque<Compiled>& families() {
  static std::deque<Compiled> list;
  return list;
}

}  // namespace

void registerFunctionPatterns(const std::vector<FunctionPattern>& patterns) {
  auto& list = families();
  for (const auto& pattern : patterns) {
    const bool known = std::any_of(list.begin(), list.end(), [&](const Compiled& c) {
      return c.family.pattern == pattern.pattern;
    });
    if (!known) list.push_back({pattern, std::regex(pattern.pattern, std::regex::optimize)});
  }
}

const FunctionPattern* matchFunctionPattern(const std::string& name, PatternGroups& groups) {
  std::smatch match;
  for (const Compiled& c : families()) {
    if (!std::regex_match(name, match, c.regex)) continue;
    groups.assign(match.size(), std::string());
    for (size_t i = 0; i < match.size(); ++i)
      if (match[i].matched) groups[i] = match[i].str();
    return &c.family;
  }
  return nullptr;
}

}  // namespace brv
