/*
 * Turns 1-based numbers into list indexes, reads the output size from the settings, and gives
 * catalog names without a handler one that goes through the pattern families. The index helpers
 * report bad input as -1, so callers test for a negative index.
 */
#include "engine/functions/function_support.h"

#include <charconv>
#include <cstdio>
#include <limits>
#include <map>

#include "app/store.h"
#include "engine/catalog/function_engine.h"
#include "engine/catalog/function_patterns.h"

namespace brv::fn {

int indexFromDigits(std::string_view digits) {
  std::int32_t n = 0;
  const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  if (ec != std::errc() || ptr != digits.data() + digits.size() || n < 1) return -1;
  return n - 1;
}

int indexFromNumber(double number) {
  if (!(number >= 1)) return -1;  // also NaN
  const double whole = std::trunc(number);
  // Tested before the cast, which is undefined for a value an int can't hold.
  if (whole > static_cast<double>(std::numeric_limits<std::int32_t>::max())) return -1;
  return static_cast<int>(whole) - 1;
}

OutputSize outputSize() {
  // Read again only when the setting's text changed: layer functions ask
  // on every call.
  static std::string read = "\n";  // no setting's text
  static OutputSize size;
  const std::string& text = Store::get().settings.display.outputSize;
  if (text == read) return size;
  // Starting from the defaults lets "1280" give 1280 by 1080.
  size = OutputSize();
  int w = 0, h = 0;
  const int parts = std::sscanf(text.c_str(), "%dx%d", &w, &h);
  if (parts >= 1) size.width = w;
  if (parts >= 2) size.height = h;
  read = text;
  return size;
}

void bindFamilyNames() {
  std::map<std::string, std::vector<FunctionDef>> byCategory;
  PatternGroups groups;
  for (const FunctionDef& def : functions()) {
    // A name with its own handler keeps it, so this has to run after the handlers and the families
    // are registered.
    if (def.handler) continue;
    const FunctionPattern* family = matchFunctionPattern(def.name, groups);
    if (!family) continue;
    FunctionDef bound;
    bound.name = def.name;
    bound.owner = family->owner;
    bound.byFamily = true;
    bound.storeOnly = family->storeOnly;
    bound.handler = withServices([](const FunctionServices& services, const CallArgs& args) {
      services.functions.runFamily(args);
    });
    byCategory[def.category].push_back(std::move(bound));
  }
  // Registered after the loop, so the catalog isn't changed while it is being walked.
  for (const auto& [category, defs] : byCategory) registerFunctions(category, defs);
}

}  // namespace brv::fn
