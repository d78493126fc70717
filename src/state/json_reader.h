// The one reader of JSON that comes from outside the process: route bodies,
// files, peers' and children's messages. A document nested deeper than the
// limit or longer than the size cap is refused before it is parsed, so no
// copy, walk or dump of a document read here ever recurses deeper than the
// limit.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace brv {

// Deepest nesting of arrays and objects a document may have. Our own
// documents (presets, settings, titles) stay below 20 levels.
inline constexpr int kJsonMaxDepth = 64;
// Longest document text: far above any preset or settings file, far below
// what would exhaust memory once parsed.
inline constexpr std::size_t kJsonMaxBytes = std::size_t{64} << 20;

struct JsonLimits {
  int maxDepth = kJsonMaxDepth;
  std::size_t maxBytes = kJsonMaxBytes;
  // Accept /* */ and // comments (files people write by hand).
  bool comments = false;
};

// True when no array or object of `text` is nested deeper than `maxDepth`;
// brackets inside strings (and comments, when `comments`) do not count.
bool jsonDepthWithin(std::string_view text, int maxDepth, bool comments = false);

// Parses `text` within `limits`. On failure returns false, leaves `out`
// unchanged and puts a message in *error, in the program's words (where the
// reading stopped, never the parser's own report or the text's bytes).
// Never throws for content.
bool readJson(std::string_view text, nlohmann::json& out, std::string* error = nullptr,
              const JsonLimits& limits = {});
bool readJson(std::string_view text, nlohmann::ordered_json& out, std::string* error = nullptr,
              const JsonLimits& limits = {});

// The same, as a value: a discarded value (`is_discarded()`) when the text
// cannot be used, like the library's parse without exceptions.
nlohmann::json readJson(std::string_view text, const JsonLimits& limits = {});
nlohmann::ordered_json readOrderedJson(std::string_view text, const JsonLimits& limits = {});

}  // namespace brv
