/*
 * Feeds the JSON reader documents it must refuse and documents it must accept, many of them built
 * right at the nesting limit or one level past it. Two small builders produce the nested text, and
 * each test walks a table of named cases, printing the name with a failed check so that the row
 * can be found. Refused text goes through every reading call used here, while accepted text is
 * parsed into both the plain and the ordered JSON type.
 */
#include "state/json_reader.h"

#include <gtest/gtest.h>

namespace brv {
namespace {

// With no inner text the innermost pair stays empty: nested(2, '[', ']') gives [[]], two levels.
// An inner document adds its own levels to depth.
std::string nested(int depth, char open, char close, const std::string& inner = "") {
  return std::string(static_cast<size_t>(depth), open) + inner + std::string(static_cast<size_t>(depth), close);
}

// objects(2) gives {"a":{"a":1}}: the number in the middle closes the chain without adding a
// level.
std::string objects(int depth) {
  std::string s;
  for (int i = 0; i < depth; ++i) s += "{\"a\":";
  s += "1";
  return s + std::string(static_cast<size_t>(depth), '}');
}

TEST(JsonReader, RefusesHostileDocumentsAndKeepsTheTarget) {
  struct Case {
    const char* name;
    std::string text;
    const char* error;  // nullptr: any parse error
  };
  // In the mixed case 40 arrays around 30 objects come to 70 levels. In the quote case the escaped
  // quote does not end the string, and the outer bracket adds the one level that passes the limit.
  const std::vector<Case> cases = {
      {"arrays past the limit", nested(kJsonMaxDepth + 1, '[', ']'), "JSON nested too deeply"},
      {"objects past the limit", objects(kJsonMaxDepth + 1), "JSON nested too deeply"},
      {"mixed past the limit", nested(40, '[', ']', objects(30)), "JSON nested too deeply"},
      {"100,000 brackets", nested(100000, '[', ']'), "JSON nested too deeply"},
      {"unclosed 100,000 brackets", std::string(100000, '['), "JSON nested too deeply"},
      {"deep after a string with a quote", "[\"\\\"\"," + nested(kJsonMaxDepth, '[', ']') + "]",
       "JSON nested too deeply"},
      {"too large", "[" + std::string(kJsonMaxBytes, ' ') + "]", "JSON document too large"},
      {"truncated", R"({"inputs":[{"key":"a")",
       "The text is not valid JSON: it ends before the document does (line 1)"},
      {"comment", "[1 /* x */]",
       "The text is not valid JSON: it cannot be read from line 1, column 4"},
      {"empty", "", "The text is empty: it holds no JSON"},
      {"blank", " \n ", "The text is empty: it holds no JSON"},
      {"trailing garbage", "{}\n  x",
       "The text is not valid JSON: it cannot be read from line 2, column 3"},
      {"not JSON", "hello: world",
       "The text is not valid JSON: it cannot be read from line 1, column 1"},
  };
  for (const Case& c : cases) {
    // The 7 is a marker: a refused document must leave the caller's value untouched.
    nlohmann::json out = 7;
    std::string error;
    EXPECT_FALSE(readJson(c.text, out, &error)) << c.name;
    EXPECT_EQ(out, 7) << c.name;
    if (c.error)
      EXPECT_EQ(error, c.error) << c.name;
    else
      EXPECT_FALSE(error.empty()) << c.name;
    EXPECT_TRUE(readJson(c.text).is_discarded()) << c.name;
    EXPECT_TRUE(readOrderedJson(c.text).is_discarded()) << c.name;
  }
}

TEST(JsonReader, ReadsDocumentsWithinTheLimits) {
  struct Case {
    const char* name;
    std::string text;
    JsonLimits limits;
  };
  // The first string ends in an escaped backslash, so the quote after it really closes the string.
  // The comment case has exactly two levels, object and array, so a bracket counted inside a
  // comment would pass its limit of 2.
  const std::vector<Case> cases = {
      {"arrays at the limit", nested(kJsonMaxDepth, '[', ']'), {}},
      {"objects at the limit", objects(kJsonMaxDepth), {}},
      {"brackets inside strings", "[\"" + std::string(400, '[') + "\\\\\",\"{{{\\\"]]\"]", {}},
      {"comments when allowed", "{\"a\": /* [[[[ */ [1] // {{{{\n}", {.maxDepth = 2, .comments = true}},
      {"a higher limit", nested(300, '[', ']'), {.maxDepth = 300}},
  };
  for (const Case& c : cases) {
    nlohmann::json out;
    std::string error;
    EXPECT_TRUE(readJson(c.text, out, &error, c.limits)) << c.name << ": " << error;
    nlohmann::ordered_json ordered;
    EXPECT_TRUE(readJson(c.text, ordered, &error, c.limits)) << c.name;
    // The plain type sorts its keys and the ordered one keeps them as read; the texts can be
    // compared because no object here has more than one key.
    EXPECT_EQ(out.dump(), ordered.dump()) << c.name;
  }
}

}  // namespace
}  // namespace brv
