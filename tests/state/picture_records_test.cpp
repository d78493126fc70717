/*
 * Checks how the picture records are written to JSON and read back, partly through shared helpers
 * fed by two data files and partly through small cases given in the code. Reading goes over an
 * existing value: readOver takes a start record and a JSON text and returns the record after the
 * read, so a case shows both what the text sets and what it leaves alone. Nested records, fixed
 * triples, number lists, record lists and optional strings each treat bad input differently, and
 * the later tests pin those differences.
 */
#include "state/picture.h"

#include <gtest/gtest.h>

#include "record_json_util.h"

namespace brv {
namespace {

using test::expectDefaultWritten;
using test::expectEachKeyLenient;
using test::expectFullRoundTrip;
using test::expectNonObjectIgnored;
using test::jsonText;
using test::loadJsonData;
using test::readOver;
using test::toJson;

TEST(PictureRecordsJson, DefaultsWriteEveryKey) {
  const json doc = loadJsonData("picture_records_defaults.json");
  expectDefaultWritten<ColourAdjust>(doc["colourAdjust"]);
  expectDefaultWritten<ColourKey>(doc["colourKey"]);
  expectDefaultWritten<ColourCorrection>(doc["colourCorrection"]);
  // ChartMatch has no entry of its own in the data file; it is taken from inside the record that
  // holds it, as EffectCrop is below.
  expectDefaultWritten<ChartMatch>(doc["colourCorrection"]["match"]);
  expectDefaultWritten<EffectState>(doc["effect"]);
  expectDefaultWritten<EffectCrop>(doc["effect"]["crop"]);
  expectDefaultWritten<Position>(doc["position"]);
  expectDefaultWritten<LayerState>(doc["layer"]);
  expectDefaultWritten<Border>(doc["border"]);
  expectDefaultWritten<InputTrigger>(doc["trigger"]);
}

TEST(PictureRecordsJson, EveryMemberRoundTrips) {
  const json doc = loadJsonData("picture_records_full.json");
  expectFullRoundTrip<ColourAdjust>(doc["colourAdjust"]);
  expectFullRoundTrip<ColourKey>(doc["colourKey"]);
  expectFullRoundTrip<ColourCorrection>(doc["colourCorrection"]);
  expectFullRoundTrip<ChartMatch>(doc["colourCorrection"]["match"]);
  expectFullRoundTrip<EffectState>(doc["effect"]);
  expectFullRoundTrip<EffectCrop>(doc["effect"]["crop"]);
  expectFullRoundTrip<Position>(doc["position"]);
  expectFullRoundTrip<LayerState>(doc["layer"]);
  expectFullRoundTrip<Border>(doc["border"]);
  expectFullRoundTrip<InputTrigger>(doc["trigger"]);
}

TEST(PictureRecordsJson, MissingNullAndMistypedKeysKeepMembers) {
  const json doc = loadJsonData("picture_records_full.json");
  expectEachKeyLenient<ColourAdjust>(doc["colourAdjust"]);
  // keyFillInput is named as an exception because it is an optional string: a missing, null or
  // mistyped key clears it instead of keeping it. The names given for EffectState and LayerState
  // below are optional strings too.
  expectEachKeyLenient<ColourKey>(doc["colourKey"], {"keyFillInput"});
  expectEachKeyLenient<ColourCorrection>(doc["colourCorrection"]);
  expectEachKeyLenient<ChartMatch>(doc["colourCorrection"]["match"]);
  expectEachKeyLenient<EffectState>(doc["effect"], {"file"});
  expectEachKeyLenient<EffectCrop>(doc["effect"]["crop"]);
  expectEachKeyLenient<Position>(doc["position"]);
  expectEachKeyLenient<LayerState>(doc["layer"], {"input"});
  expectEachKeyLenient<Border>(doc["border"]);
  expectEachKeyLenient<InputTrigger>(doc["trigger"]);
}

TEST(PictureRecordsJson, NonObjectValuesChangeNothing) {
  const json doc = loadJsonData("picture_records_full.json");
  expectNonObjectIgnored<ColourAdjust>(doc["colourAdjust"]);
  expectNonObjectIgnored<ColourKey>(doc["colourKey"]);
  expectNonObjectIgnored<ColourCorrection>(doc["colourCorrection"]);
  expectNonObjectIgnored<EffectState>(doc["effect"]);
  expectNonObjectIgnored<LayerState>(doc["layer"]);
  expectNonObjectIgnored<InputTrigger>(doc["trigger"]);
}

// One read over a default ColourCorrection. Both triples are compared in each case, so a text that
// names only lift also shows that gain stays at 1, 1, 1.
struct TripleCase {
  const char* text;
  std::array<double, 3> lift;
  std::array<double, 3> gain;
};

// Fixed triples are stored element by element; the first bad element stops
// the read and keeps what was stored before it.
TEST(PictureRecordsJson, FixedTriplesReadElementByElement) {
  // In [0.1, "x", 0.3] the 0.1 is stored, "x" stops the read and 0.3 is not reached, so lift ends
  // as 0.1, 0, 0. A fourth element is ignored. A boolean is not a number here, so [true, 2, 2]
  // stops before anything is stored.
  const TripleCase cases[] = {
      {R"({"lift": [0.1]})", {0.1, 0, 0}, {1, 1, 1}},
      {R"({"lift": [0.1, "x", 0.3]})", {0.1, 0, 0}, {1, 1, 1}},
      {R"({"lift": [0.1, 0.2, 0.3, 0.4]})", {0.1, 0.2, 0.3}, {1, 1, 1}},
      {R"({"gain": [2, 2, 2, 2]})", {0, 0, 0}, {2, 2, 2}},
      {R"({"gain": [true, 2, 2]})", {0, 0, 0}, {1, 1, 1}},
      {R"({"gain": {"0": 2}})", {0, 0, 0}, {1, 1, 1}},
      {R"({"lift": []})", {0, 0, 0}, {1, 1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto cc = readOver(ColourCorrection{}, c.text);
    EXPECT_EQ(cc.lift, c.lift);
    EXPECT_EQ(cc.gain, c.gain);
  }
  // Over a non-default value the elements after the stop keep their values.
  ColourCorrection start;
  // The default lift is all zeros, so the table above cannot tell an element left alone from one
  // reset to 0. Starting from 5 can.
  start.lift = {5, 5, 5};
  EXPECT_EQ(readOver(start, R"({"lift": [0.1, "x", 0.3]})").lift,
            (std::array<double, 3>{0.1, 5, 5}));
}

TEST(PictureRecordsJson, ChartMatchIsReadOverItsCurrentValues) {
  ColourCorrection start;
  start.match.enabled = true;
  start.match.chart = "Chart 24";
  start.match.curves = {0.0, 1.0};

  // An array or null in place of the nested object leaves the whole record alone; it does not put
  // a default ChartMatch there.
  EXPECT_EQ(readOver(start, R"({"match": []})"), start);
  EXPECT_EQ(readOver(start, R"({"match": null})"), start);

  // Only matrix is in the text, so enabled, chart and curves must survive. Comparing whole records
  // catches a change to any of them.
  const auto set = readOver(start, R"({"match": {"matrix": [1, 0, 0, 0, 1, 0, 0, 0, 1]}})");
  ColourCorrection expected = start;
  expected.match.matrix = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  EXPECT_EQ(set, expected);
}

struct DoubleListCase {
  const char* text;
  std::vector<double> curves;
};

// Unlike a fixed triple, a list of free length is stored only if all its elements are numbers: [0,
// 0.5, "a"] leaves 0.25, 0.75 and not a partial 0, 0.5. An empty array is a valid list and clears
// the old one.
TEST(PictureRecordsJson, DoubleListsAreReplacedWholeOrNotAtAll) {
  const std::vector<double> before{0.25, 0.75};
  const DoubleListCase cases[] = {
      {R"({"curves": [0, 0.5, "a"]})", before},
      {R"({"curves": [0, true]})", before},
      {R"({"curves": "0.5"})", before},
      {R"({"curves": {"a": 1}})", before},
      {R"({"curves": []})", {}},
      {R"({"curves": [0, 0.5, 1]})", {0, 0.5, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ChartMatch start;
    start.curves = before;
    EXPECT_EQ(readOver(start, c.text).curves, c.curves);
  }
}

// value is the JSON of the list alone; the test puts it under the "effects" key before reading.
struct EffectListCase {
  const char* value;
  std::vector<EffectState> expected;
};

// The input's effect list: each element starts from the element defaults.
TEST(PictureRecordsJson, EffectListsAreRebuiltFromElementDefaults) {
  // Type and file differ from the element defaults, so anything carried over from the old list
  // into a new element would show.
  EffectState lut;
  lut.type = "LUT";
  lut.file = "/a.cube";
  const std::vector<EffectState> before{lut, lut};
  EffectState blurred;
  blurred.strength = 0.9;
  // A value that is not an array keeps both old effects, while an array replaces them all. A bad
  // element is not dropped: 5 and null each become a default EffectState, so the elements after
  // them keep their index.
  const EffectListCase cases[] = {
      {"{}", before},
      {"\"x\"", before},
      {"[]", {}},
      {"[5]", {EffectState{}}},
      {R"([{"strength": 0.9}, null])", {blurred, EffectState{}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    std::vector<EffectState> list = before;
    jsonGet(json{{"effects", json::parse(c.value)}}, "effects", list);
    EXPECT_EQ(list, c.expected);
  }
  // The default element: GaussianBlur, enabled, half strength, whole picture.
  const EffectState e;
  EXPECT_EQ(e.type, "GaussianBlur");
  EXPECT_TRUE(e.enabled);
  EXPECT_EQ(e.strength, 0.5);
  EXPECT_EQ(e.crop, (EffectCrop{0, 0, 1, 1}));
  EXPECT_FALSE(e.file.has_value());
}

TEST(PictureRecordsJson, LayerListFromOneInputKeyReplacesTheTenLayers) {
  std::vector<LayerState> layers(10);
  layers[3].input = "old";
  jsonGet(json::parse(R"({"layers": [{"input": "k-7"}]})"), "layers", layers);
  // A wrong size ends the test here, since the checks below index the first element.
  ASSERT_EQ(layers.size(), 1u);
  EXPECT_EQ(layers[0].input, "k-7");
  EXPECT_TRUE(layers[0].enabled);
  EXPECT_EQ(layers[0].position, Position{});
  EXPECT_EQ(layers[0].border, Border{});
}

TEST(PictureRecordsJson, OptionalStringsKeepPresenceThroughARoundTrip) {
  LayerState empty;
  EXPECT_FALSE(toJson(empty).contains("input"));

  // A blank string counts as present: it is written as "" and comes back as a set optional, while
  // an unset one writes no key.
  LayerState blank;
  blank.input = "";
  const json written = toJson(blank);
  ASSERT_TRUE(written.contains("input"));
  EXPECT_EQ(written["input"], "");
  LayerState back;
  from_json(written, back);
  EXPECT_EQ(back.input, std::optional<std::string>(""));
}

TEST(PictureRecordsJson, KeyFillInputBecomesAbsentUnlessAString) {
  for (const char* text : {R"({"keyFillInput": 5})", R"({"keyFillInput": null})", "{}"}) {
    SCOPED_TRACE(text);
    ColourKey start;
    start.keyFillInput = "k-1";
    EXPECT_FALSE(readOver(start, text).keyFillInput.has_value());
  }
  EXPECT_EQ(readOver(ColourKey{}, R"({"keyFillInput": "k-2"})").keyFillInput, "k-2");
}

TEST(PictureRecordsJson, IntegerMembersFollowTheIntegerRule) {
  // The fraction is cut toward zero, so -2.7 gives -2 where rounding down would give -3. A boolean
  // is accepted and true counts as 1.
  EXPECT_EQ(readOver(ChartMatch{}, R"({"orientation": 2.7})").orientation, 2);
  EXPECT_EQ(readOver(ChartMatch{}, R"({"orientation": -2.7})").orientation, -2);
  EXPECT_EQ(readOver(InputTrigger{}, R"({"mix": true})").mix, 1);
  // Doubles take numbers only.
  EXPECT_EQ(readOver(InputTrigger{}, R"({"duration": true})").duration, 0.0);
  EXPECT_EQ(readOver(InputTrigger{}, R"({"duration": 250})").duration, 250.0);
}

TEST(PictureRecordsJson, NestedPositionAndBorderAreReadOverCurrentValues) {
  LayerState start;
  start.position.panX = 0.3;
  start.border.thickness = 2;
  // panX is not in the text and panY is mistyped, so both keep their values, and thickness
  // survives a border that names only colour. List elements differ: they start from defaults.
  const auto layer =
      readOver(start, R"({"position": {"zoom": 2, "panY": "x"}, "border": {"colour": "#000000"}})");
  EXPECT_EQ(layer.position.zoom, 2.0);
  EXPECT_EQ(layer.position.panX, 0.3);
  EXPECT_EQ(layer.position.panY, 0.0);
  EXPECT_EQ(layer.border.colour, "#000000");
  EXPECT_EQ(layer.border.thickness, 2.0);
}

}  // namespace
}  // namespace brv
