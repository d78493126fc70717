// Helpers for the tests of the state records' JSON mapping.
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "state/json_map.h"
#include "support/test_support.h"

namespace brv::test {

// A JSON document from the test data folder.
inline json loadJsonData(const char* name) {
  json doc;
  std::string error;
  const QByteArray text = readFile(dataPath(name));
  EXPECT_TRUE(parseJson(text.toStdString(), doc, &error)) << name << ": " << error;
  return doc;
}

// Compact text with sorted keys: distinguishes 0 from 0.0 and shows every
// key, which plain JSON equality does not.
inline std::string jsonText(const json& j) { return dumpJson(j, -1); }

template <class R>
json toJson(const R& r) {
  json j;
  to_json(j, r);
  return j;
}

// Reads `text` over `start` and returns the result.
template <class R>
R readOver(R start, const std::string& text) {
  from_json(json::parse(text), start);
  return start;
}

// The default record writes exactly the keys and values of `expected`.
template <class R>
void expectDefaultWritten(const json& expected) {
  EXPECT_EQ(jsonText(toJson(R{})), jsonText(expected));
}

// A record read from a document that sets every member away from its
// default writes the same document back, and reads back equal.
template <class R>
void expectFullRoundTrip(const json& doc) {
  R record;
  from_json(doc, record);
  EXPECT_NE(record, R{}) << "the document should change the record";
  const json written = toJson(record);
  EXPECT_EQ(jsonText(written), jsonText(doc));
  R back;
  from_json(written, back);
  EXPECT_EQ(back, record);
}

// Reading never disturbs a record when given something other than an object.
template <class R>
void expectNonObjectIgnored(const json& doc) {
  R full;
  from_json(doc, full);
  for (const json& v : {json(), json(5), json("x"), json::array({doc})}) {
    SCOPED_TRACE(jsonText(v));
    R r = full;
    from_json(v, r);
    EXPECT_EQ(r, full);
  }
}

// A value of a type that no member of a record accepts for that key.
inline json wrongTypeFor(const json& v) { return v.is_string() ? json(5) : json("x"); }

// Each key of `doc` in turn missing, null, or of the wrong type, read over
// the record read from `doc`: the member keeps its value, except the optional
// members in `optionals`, which become absent. Keys in `skipWrongType` have
// their own rule for wrong types and are tested on their own.
template <class R>
void expectEachKeyLenient(const json& doc, const std::set<std::string>& optionals = {},
                          const std::set<std::string>& skipWrongType = {}) {
  R full;
  from_json(doc, full);
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    const std::string& key = it.key();
    json expected = doc;
    if (optionals.count(key)) expected.erase(key);
    std::vector<std::pair<const char*, json>> variants;
    json missing = doc;
    missing.erase(key);
    variants.emplace_back("missing", missing);
    json null = doc;
    null[key] = nullptr;
    variants.emplace_back("null", null);
    if (!skipWrongType.count(key)) {
      json wrong = doc;
      wrong[key] = wrongTypeFor(it.value());
      variants.emplace_back("wrong type", wrong);
    }
    for (const auto& [what, input] : variants) {
      SCOPED_TRACE(key + " " + what);
      R r = full;
      from_json(input, r);
      EXPECT_EQ(jsonText(toJson(r)), jsonText(expected));
    }
  }
}

}  // namespace brv::test
