// The member conversion rules every record reader and writer relies on.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>

#include "state/function_call.h"
#include "state/json_map.h"

namespace brv::jsonmaptest {

// The small record used for nested, optional, listed and keyed members. Its defaults 7 and "t"
// differ from the values Sample and prior() give it, so a result shows whether it came from the
// defaults or from the old value.
struct Inner {
  int a = 7;
  std::string t = "t";
  bool operator==(const Inner&) const = default;
};

void to_json(json& j, const Inner& r) {
  // Discards whatever j held before, so the result is an object with just these keys.
  j = json::object();
  jsonPut(j, "a", r.a);
  jsonPut(j, "t", r.t);
}
void from_json(const json& j, Inner& r) {
  // A value that is not an object changes nothing, so a default Inner read from 5 stays at 7 and
  // "t".
  if (!j.is_object()) return;
  jsonGet(j, "a", r.a);
  jsonGet(j, "t", r.t);
}

// One member of every kind the mapping knows.
struct Sample {
  std::string s = "s";
  int i = 5;
  // Starts at the same value as i but has 64 bits, so the two reach their limits at different
  // numbers.
  std::int64_t big = 5;
  bool b = true;
  double d = 2.5;
  // The four optionals are empty by default; prior() fills them.
  std::optional<std::string> os;
  std::optional<int> oi;
  std::optional<Inner> orec;
  std::optional<std::vector<std::string>> ovs;
  std::vector<std::string> vs{"x", "y"};
  std::vector<int> vi{1, 2};
  std::vector<Inner> vr{Inner{1, "one"}};
  // An entry may be empty and still hold its position in the list.
  SlotList slots{std::nullopt, "k"};
  // All three start at 9, so an element that the read did not reach is easy to recognise.
  std::array<double, 3> triple{9.0, 9.0, 9.0};
  Inner nested{3, "n"};
  std::map<std::string, Inner> keyed{{"k", Inner{2, "two"}}};
  std::map<std::string, double> levels{{"A", 10.0}};
  // An empty object and not null, so the default is written as {}.
  json ext = json::object();
  // Compares every member, so a member added to Sample joins the comparisons at once, but it also
  // needs a line in both to_json and from_json.
  bool operator==(const Sample&) const = default;
};

void to_json(json& j, const Sample& r) {
  j = json::object();
  jsonPut(j, "s", r.s);
  jsonPut(j, "i", r.i);
  jsonPut(j, "big", r.big);
  jsonPut(j, "b", r.b);
  jsonPut(j, "d", r.d);
  jsonPut(j, "os", r.os);
  jsonPut(j, "oi", r.oi);
  jsonPut(j, "orec", r.orec);
  jsonPut(j, "ovs", r.ovs);
  jsonPut(j, "vs", r.vs);
  jsonPut(j, "vi", r.vi);
  jsonPut(j, "vr", r.vr);
  jsonPut(j, "slots", r.slots);
  jsonPut(j, "triple", r.triple);
  jsonPut(j, "nested", r.nested);
  jsonPut(j, "keyed", r.keyed);
  jsonPut(j, "levels", r.levels);
  jsonPut(j, "ext", r.ext);
}

// Values are looked up by exact name, so each key here has to be spelled as in to_json; a key "S"
// does not reach the member s.
void from_json(const json& j, Sample& r) {
  // Separates two cases that must differ: a value that is not an object leaves the filled
  // optionals alone, while {} passes this check and empties them.
  if (!j.is_object()) return;
  jsonGet(j, "s", r.s);
  jsonGet(j, "i", r.i);
  jsonGet(j, "big", r.big);
  jsonGet(j, "b", r.b);
  jsonGet(j, "d", r.d);
  jsonGet(j, "os", r.os);
  jsonGet(j, "oi", r.oi);
  jsonGet(j, "orec", r.orec);
  jsonGet(j, "ovs", r.ovs);
  jsonGet(j, "vs", r.vs);
  jsonGet(j, "vi", r.vi);
  jsonGet(j, "vr", r.vr);
  jsonGet(j, "slots", r.slots);
  jsonGet(j, "triple", r.triple);
  jsonGet(j, "nested", r.nested);
  jsonGet(j, "keyed", r.keyed);
  jsonGet(j, "levels", r.levels);
  jsonGet(j, "ext", r.ext);
}

// The record every case reads over: the optionals are engaged so that a
// reset shows.
Sample prior() {
  Sample s;
  s.os = "old";
  s.oi = 4;
  s.orec = Inner{8, "old"};
  s.ovs = std::vector<std::string>{"old"};
  return s;
}

struct ReadCase {
  const char* doc;
  std::function<void(Sample&)> expect;  // turns prior() into the expected result
};

// For cases where the value is refused and the record must stay as prior() made it.
void keep(Sample&) {}

class JsonMapRead : public testing::TestWithParam<ReadCase> {};

TEST_P(JsonMapRead, ReadsMemberByTheRules) {
  const ReadCase& c = GetParam();
  // The optionals of prior() are given in every document, so that only the
  // case's own keys change anything.
  json doc = {{"os", "old"}, {"oi", 4}, {"orec", {{"a", 8}, {"t", "old"}}}, {"ovs", {"old"}}};
  // This replaces whole top-level values and does not merge nested objects. The case {"orec":
  // {"t": "n"}} therefore loses the "a": 8 given above, and a must come from the default 7.
  doc.update(json::parse(c.doc));
  Sample got = prior();
  from_json(doc, got);
  Sample want = prior();
  c.expect(want);
  // The text comparison makes a failure readable. The direct comparison after it also catches a
  // difference that the writer would hide.
  EXPECT_EQ(json(got).dump(), json(want).dump()) << c.doc;
  EXPECT_TRUE(got == want) << c.doc;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Text, JsonMapRead, testing::Values(
    ReadCase{R"({"s": "new"})", [](Sample& s) { s.s = "new"; }},
    ReadCase{R"({"s": ""})", [](Sample& s) { s.s = ""; }},
    ReadCase{R"({"s": 5})", keep},
    ReadCase{R"({"s": null})", keep},
    ReadCase{R"({"S": "case"})", keep}));

// The fraction is cut toward zero before the range is judged, so 2147483647.9 fits and
// 2147483648.0 does not. 4294967297 is 2^32 + 1 and would wrap to 1, so it must be refused; for
// big, 9.3e18 lies just beyond 2^63. The lowest int is spelled -2147483647 - 1 because 2147483648
// itself does not fit an int. An optional out of range is emptied, not kept.
INSTANTIATE_TEST_SUITE_P(Integers, JsonMapRead, testing::Values(
    ReadCase{R"({"i": 3})", [](Sample& s) { s.i = 3; }},
    ReadCase{R"({"i": 2.9})", [](Sample& s) { s.i = 2; }},
    ReadCase{R"({"i": -2.9})", [](Sample& s) { s.i = -2; }},
    ReadCase{R"({"i": true})", [](Sample& s) { s.i = 1; }},
    ReadCase{R"({"i": false})", [](Sample& s) { s.i = 0; }},
    ReadCase{R"({"i": "3"})", keep},
    ReadCase{R"({"i": [3]})", keep},
    ReadCase{R"({"i": 2147483647})", [](Sample& s) { s.i = 2147483647; }},
    ReadCase{R"({"i": -2147483648})", [](Sample& s) { s.i = -2147483647 - 1; }},
    ReadCase{R"({"i": 2147483647.9})", [](Sample& s) { s.i = 2147483647; }},
    ReadCase{R"({"i": -2147483648.9})", [](Sample& s) { s.i = -2147483647 - 1; }},
    // Out of range: kept, never wrapped to the low 32 bits.
    ReadCase{R"({"i": 2147483648})", keep},
    ReadCase{R"({"i": 4294967297})", keep},
    ReadCase{R"({"i": -2147483649})", keep},
    ReadCase{R"({"i": 2147483648.0})", keep},
    ReadCase{R"({"i": 1e300})", keep},
    ReadCase{R"({"i": -1e300})", keep},
    ReadCase{R"({"i": 18446744073709551615})", keep},
    ReadCase{R"({"big": 9223372036854775807})", [](Sample& s) { s.big = std::numeric_limits<std::int64_t>::max(); }},
    ReadCase{R"({"big": 9223372036854775808})", keep},
    ReadCase{R"({"big": 9.3e18})", keep},
    ReadCase{R"({"big": -9.3e18})", keep},
    ReadCase{R"({"oi": 2147483648})", [](Sample& s) { s.oi.reset(); }},
    ReadCase{R"({"oi": 1.5})", [](Sample& s) { s.oi = 1; }}));

// A flag refuses 0 although an integer accepts true and false. A double takes any of the numbers,
// including one above the signed 64-bit range, which is rounded to the nearest double, but refuses
// true and text.
INSTANTIATE_TEST_SUITE_P(FlagsAndNumbers, JsonMapRead, testing::Values(
    ReadCase{R"({"b": false})", [](Sample& s) { s.b = false; }},
    ReadCase{R"({"b": 0})", keep},
    ReadCase{R"({"b": "false"})", keep},
    ReadCase{R"({"d": 1})", [](Sample& s) { s.d = 1.0; }},
    ReadCase{R"({"d": 0.25})", [](Sample& s) { s.d = 0.25; }},
    ReadCase{R"({"d": 18446744073709551615})", [](Sample& s) { s.d = 18446744073709551615.0; }},
    ReadCase{R"({"d": true})", keep},
    ReadCase{R"({"d": "0.5"})", keep}));

// Where a plain member would keep its old value, an optional is emptied. Optional records are the
// exception: 5 and [] still give a present record with defaults, and only null or a missing key
// removes it. One bad element in ovs empties the whole optional.
INSTANTIATE_TEST_SUITE_P(Optionals, JsonMapRead, testing::Values(
    ReadCase{R"({"os": "x"})", [](Sample& s) { s.os = "x"; }},
    ReadCase{R"({"os": ""})", [](Sample& s) { s.os = ""; }},
    ReadCase{R"({"os": null})", [](Sample& s) { s.os.reset(); }},
    ReadCase{R"({"os": 5})", [](Sample& s) { s.os.reset(); }},
    ReadCase{R"({"oi": "5"})", [](Sample& s) { s.oi.reset(); }},
    // An optional record starts from its defaults, never from the old value.
    ReadCase{R"({"orec": {"t": "n"}})", [](Sample& s) { s.orec = Inner{7, "n"}; }},
    ReadCase{R"({"orec": 5})", [](Sample& s) { s.orec = Inner{}; }},
    ReadCase{R"({"orec": []})", [](Sample& s) { s.orec = Inner{}; }},
    ReadCase{R"({"orec": null})", [](Sample& s) { s.orec.reset(); }},
    ReadCase{R"({"ovs": ["a"]})", [](Sample& s) { s.ovs = std::vector<std::string>{"a"}; }},
    ReadCase{R"({"ovs": ["a", 1]})", [](Sample& s) { s.ovs.reset(); }},
    ReadCase{R"({"ovs": "a"})", [](Sample& s) { s.ovs.reset(); }}));

// A list is replaced as a whole or not at all: [1, "x"] leaves {1, 2} in place and does not keep
// the leading 1. Elements follow the single-value rules, so 2.5 becomes 2, true becomes 1, and
// 4294967296, which would wrap to 0, refuses the list. Record elements do not fail on a wrong
// kind; the 5 becomes a default Inner.
INSTANTIATE_TEST_SUITE_P(Lists, JsonMapRead, testing::Values(
    ReadCase{R"({"vs": ["a"]})", [](Sample& s) { s.vs = {"a"}; }},
    ReadCase{R"({"vs": []})", [](Sample& s) { s.vs.clear(); }},
    ReadCase{R"({"vs": ["a", 1]})", keep},
    ReadCase{R"({"vs": "a"})", keep},
    ReadCase{R"({"vs": {}})", keep},
    ReadCase{R"({"vi": [1, 2.5, true]})", [](Sample& s) { s.vi = {1, 2, 1}; }},
    ReadCase{R"({"vi": [1, "x"]})", keep},
    ReadCase{R"({"vi": [1, 4294967296]})", keep},
    // Lists of records: each element from the defaults, non-objects give defaults.
    ReadCase{R"({"vr": [{}, 5, {"a": 1}]})", [](Sample& s) { s.vr = {Inner{}, Inner{}, Inner{1, "t"}}; }},
    ReadCase{R"({"vr": []})", [](Sample& s) { s.vr.clear(); }},
    ReadCase{R"({"vr": {"a": 1}})", keep},
    ReadCase{R"({"vr": "x"})", keep}));

// Unlike a plain list of text, an element that is not text does not refuse the list. It becomes an
// empty slot, so "in" keeps its index 1. The text "" is a filled slot, not an empty one.
INSTANTIATE_TEST_SUITE_P(SlotLists, JsonMapRead, testing::Values(
    ReadCase{R"({"slots": [null, "in", 5, {}]})", [](Sample& s) { s.slots = {std::nullopt, "in", std::nullopt, std::nullopt}; }},
    ReadCase{R"({"slots": []})", [](Sample& s) { s.slots.clear(); }},
    ReadCase{R"({"slots": [""]})", [](Sample& s) { s.slots = {std::string()}; }},
    ReadCase{R"({"slots": null})", keep},
    ReadCase{R"({"slots": "in"})", keep}));

// Elements are taken in order until one fails or the array ends. [0.1, "x", 0.3] therefore gives
// 0.1, 9, 9: the text stops the read and 0.3 is not used. A fourth element is ignored.
INSTANTIATE_TEST_SUITE_P(Triples, JsonMapRead, testing::Values(
    ReadCase{R"({"triple": [1, 2, 3]})", [](Sample& s) { s.triple = {1, 2, 3}; }},
    ReadCase{R"({"triple": [0.1]})", [](Sample& s) { s.triple[0] = 0.1; }},
    ReadCase{R"({"triple": [0.1, "x", 0.3]})", [](Sample& s) { s.triple[0] = 0.1; }},
    ReadCase{R"({"triple": [2, 2, 2, 2]})", [](Sample& s) { s.triple = {2, 2, 2}; }},
    ReadCase{R"({"triple": 1})", keep}));

// Maps are replaced, not merged, so the old key "k" is gone after reading "x" and "y", and the 3
// given for "y" becomes a default Inner. A map of numbers is all or nothing: with "M" refused, "A"
// stays at 10 although its own 50 is valid.
INSTANTIATE_TEST_SUITE_P(Records, JsonMapRead, testing::Values(
    // A nested record is read over its current values.
    ReadCase{R"({"nested": {"a": 1}})", [](Sample& s) { s.nested.a = 1; }},
    ReadCase{R"({"nested": []})", keep},
    ReadCase{R"({"nested": "x"})", keep},
    ReadCase{R"({"keyed": {"x": {"t": "X"}, "y": 3}})", [](Sample& s) { s.keyed = {{"x", Inner{7, "X"}}, {"y", Inner{}}}; }},
    ReadCase{R"({"keyed": {}})", [](Sample& s) { s.keyed.clear(); }},
    ReadCase{R"({"keyed": [{"t": "X"}]})", keep},
    ReadCase{R"({"levels": {"B": 50, "M": 1}})", [](Sample& s) { s.levels = {{"B", 50.0}, {"M", 1.0}}; }},
    ReadCase{R"({"levels": {"A": 50, "M": "x"}})", keep},
    ReadCase{R"({"levels": {}})", [](Sample& s) { s.levels.clear(); }},
    ReadCase{R"({"ext": 5})", [](Sample& s) { s.ext = 5; }},
    ReadCase{R"({"ext": {"m": [1]}})", [](Sample& s) { s.ext = {{"m", {1}}}; }},
    ReadCase{R"({"ext": null})", keep}));
// clang-format on

TEST(JsonMapRead, MissingKeysKeepPlainMembersAndEmptyOptionals) {
  // The optionals start filled, so the test can see that a missing key empties them.
  Sample got = prior();
  from_json(json::object(), got);
  Sample want = prior();
  want.os.reset();
  want.oi.reset();
  want.orec.reset();
  want.ovs.reset();
  EXPECT_TRUE(got == want);
}

TEST(JsonMapRead, NonObjectValuesChangeNothing) {
  // The array case holds an object with a known key, which must not be looked into.
  for (const char* doc : {"null", "5", "\"x\"", "[]", "[{\"s\": \"n\"}]", "true"}) {
    Sample got = prior();
    from_json(json::parse(doc), got);
    EXPECT_TRUE(got == prior()) << doc;
  }
}

TEST(JsonMapRead, NonFiniteNumbersDoNotConvertToIntegers) {
  // Casting these values to an integer is undefined in C++, so they must be refused before any
  // cast. JSON text cannot express them, so the json value is built straight from the double.
  for (double d : {std::nan(""), std::numeric_limits<double>::infinity(),
                   -std::numeric_limits<double>::infinity()}) {
    int i = 5;
    std::int64_t big = 5;
    // A failed conversion returns false and leaves the target untouched, which lets a caller keep
    // the old value.
    EXPECT_FALSE(jsonConvert(json(d), i));
    EXPECT_FALSE(jsonConvert(json(d), big));
    EXPECT_EQ(i, 5);
    EXPECT_EQ(big, 5);
    json j = {{"i", d}};
    jsonGet(j, "i", i);
    EXPECT_EQ(i, 5);
  }
}

// A record whose reader raises the JSON library's errors (as the equaliser's
// reader does) or any other exception.
struct Strict {
  int a = 1;
  int b = 2;
  bool operator==(const Strict&) const = default;
};
void from_json(const json& j, Strict& r) {
  // This error does not come from the JSON library, so it tests the other side of what jsonGet
  // catches.
  if (j.contains("boom")) throw std::runtime_error("boom");
  // A missing key or a wrong kind throws here. Since a is assigned before b is read, an error on b
  // leaves the new a in the record.
  r.a = j.at("a").get<int>();
  r.b = j.at("b").get<int>();
}

TEST(JsonMapRead, LibraryErrorsInsideAReaderAreCaughtPerMember) {
  const json j = json::parse(R"({"rec": {"a": 10, "b": "x"}, "opt": {"a": 10}})");

  // A plain record keeps what was read before the error.
  Strict rec;
  jsonGet(j, "rec", rec);
  // a was read as 10 before the text for b failed, so b keeps its 2. The extra parentheses stop
  // the macro from splitting its arguments at the comma inside the braces.
  EXPECT_EQ(rec, (Strict{10, 2}));

  // An optional record whose read fails becomes absent.
  std::optional<Strict> opt = Strict{};
  // The optional held a record before. The missing "b" must leave it absent, with neither the old
  // value nor the half-read a of 10.
  jsonGet(j, "opt", opt);
  EXPECT_FALSE(opt.has_value());

  // A list whose element fails is left as it was.
  std::vector<Strict> list{Strict{5, 5}};
  // The first element is valid, yet it is dropped along with the failing second one.
  jsonGet(json::parse(R"({"l": [{"a": 1, "b": 1}, {"a": 1}]})"), "l", list);
  EXPECT_EQ(list, std::vector<Strict>{(Strict{5, 5})});
}

TEST(JsonMapRead, OtherExceptionsPropagate) {
  Strict rec;
  // Only the library's errors are absorbed for a member; anything else a reader throws must reach
  // the caller.
  EXPECT_THROW(jsonGet(json::parse(R"({"rec": {"boom": 1}})"), "rec", rec), std::runtime_error);
}

TEST(JsonMapWrite, WritesEveryKindOfMember) {
  Sample s = prior();
  // An empty text is still written, while the two optionals reset below leave no key at all.
  s.os = "";
  s.oi.reset();
  s.orec.reset();
  s.vs.clear();
  s.d = 500.0;
  // An indent of -1 puts everything on one line. The expected text shows an empty slot as null, an
  // empty list as [] and the whole-valued double as 500.0.
  const std::string text = dumpJson(json(s), -1);
  EXPECT_EQ(text,
            R"({"b":true,"big":5,"d":500.0,"ext":{},"i":5,"keyed":{"k":{"a":2,"t":"two"}},)"
            R"("levels":{"A":10.0},"nested":{"a":3,"t":"n"},"os":"","ovs":["old"],"s":"s",)"
            R"("slots":[null,"k"],"triple":[9.0,9.0,9.0],"vi":[1,2],"vr":[{"a":1,"t":"one"}],)"
            R"("vs":[]})");
}

TEST(JsonMapWrite, RoundTripsEveryKindOfMember) {
  Sample s = prior();
  s.os = "";
  // A filled slot, an empty slot and a slot holding empty text have to come back as three
  // different things.
  s.slots = {"a", std::nullopt, ""};
  s.ext = {{"mod", {{"x", 1}}}};
  // The target starts with default values, so the filled optionals can only come from the text.
  Sample back;
  from_json(json::parse(dumpJson(json(s), 1)), back);
  EXPECT_TRUE(back == s);
}

TEST(JsonMapWrite, NotFiniteDoubleIsWrittenAsNullAndReadsBackAsDefault) {
  Sample s;
  // JSON has no form for NaN, so null is written. A plain double ignores null on reading, and d
  // ends at its default 2.5.
  s.d = std::nan("");
  const std::string text = dumpJson(json(s), -1);
  EXPECT_NE(text.find("\"d\":null"), std::string::npos) << text;
  Sample back;
  from_json(json::parse(text), back);
  EXPECT_EQ(back.d, Sample{}.d);
}

TEST(JsonMapDump, InvalidUtf8IsReplacedNotThrown) {
  // 0xff cannot occur in UTF-8, and 0xc3 opens a two-byte sequence that the end of the text cuts
  // short. Both kinds of damage must be handled, as the library's default dump throws on either.
  const std::string bad = std::string("ab") + char(0xff) + "c" + char(0xc3);
  json j = {{"title", bad}, {"ok", "\xc3\xa9t\xc3\xa9"}};
  std::string text;
  ASSERT_NO_THROW(text = dumpJson(j, 1));
  // Each bad byte becomes U+FFFD, the bytes ef bf bd. The literal is split before the c because c
  // is a hex digit and would be read as part of the escape.
  EXPECT_NE(text.find("\"ab\xef\xbf\xbd"
                      "c\xef\xbf\xbd\""),
            std::string::npos)
      << text;
  // Valid non-ASCII text is written as it is, not escaped.
  EXPECT_NE(text.find("\"\xc3\xa9t\xc3\xa9\""), std::string::npos) << text;
  json back;
  // The repaired text must be valid JSON again.
  EXPECT_TRUE(parseJson(text, back));
}

TEST(JsonMapDump, KeysInAscendingByteOrderAndIndentWidths) {
  json j;
  ASSERT_TRUE(parseJson(R"({"b": {"z": 1, "Z": 2}, "a": 1, "B": [true], "A": "x"})", j));
  // Uppercase letters have lower byte values, so "A" and "B" come before "a", and the same order
  // holds inside nested objects.
  EXPECT_EQ(dumpJson(j, -1), R"({"A":"x","B":[true],"a":1,"b":{"Z":2,"z":1}})");
  // A width of 1 means one space for each level, not a single fixed space.
  EXPECT_EQ(dumpJson(j, 1),
            "{\n \"A\": \"x\",\n \"B\": [\n  true\n ],\n \"a\": 1,\n \"b\": {\n  \"Z\": 2,\n"
            "  \"z\": 1\n }\n}");
  EXPECT_EQ(dumpJson(j, 2),
            "{\n  \"A\": \"x\",\n  \"B\": [\n    true\n  ],\n  \"a\": 1,\n  \"b\": {\n"
            "    \"Z\": 2,\n    \"z\": 1\n  }\n}");
}

TEST(JsonMapParse, RefusesBadAndTooDeepTexts) {
  // The starting 7 shows that a failed parse leaves the target as it was.
  json out = 7;
  std::string error;
  EXPECT_FALSE(parseJson("{\"a\": ", out, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(out, 7);

  // The nesting is 300 deep, so a limit of 256 refuses it and a limit of exactly 300 accepts it.
  const std::string deep = std::string(300, '[') + std::string(300, ']');
  EXPECT_FALSE(parseJson(deep, out, &error, 256));
  EXPECT_TRUE(parseJson(deep, out, &error, 300));

  // Brackets inside strings do not count toward the depth.
  EXPECT_TRUE(parseJson("[\"" + std::string(400, '[') + "\\\"[\"]", out, &error, 4));
  // The string holds 400 brackets, a quote and one more bracket, which makes 402 characters. The
  // escaped quote must not end the string for the depth count, or the bracket after it would be
  // counted.
  EXPECT_EQ(out[0].get<std::string>().size(), 402u);
}

TEST(JsonMapMakeCall, SetsInputAndValueOnlyWhenGiven) {
  using Params = std::map<std::string, std::string>;
  // Copying the parameters into a map makes the comparison cover absent names too, so an "Input"
  // written with empty text would fail.
  EXPECT_EQ(Params(makeCall("Cut", "", "")), (Params{{"Function", "Cut"}}));
  EXPECT_EQ(Params(makeCall("SetVolume", "3", "")),
            (Params{{"Function", "SetVolume"}, {"Input", "3"}}));
  EXPECT_EQ(Params(makeCall("SetVolume", "3", "50")),
            (Params{{"Function", "SetVolume"}, {"Input", "3"}, {"Value", "50"}}));
  // Function is written even when empty, and Value does not depend on Input being given.
  EXPECT_EQ(Params(makeCall("", "", "x")), (Params{{"Function", ""}, {"Value", "x"}}));
}

}  // namespace brv::jsonmaptest
