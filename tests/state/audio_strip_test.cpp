/*
 * Checks how the audio strip records are written to JSON and read back, and above all what a
 * record holds after a missing, null or mistyped value. The first tests run shared helpers over
 * two data documents, taking nested objects as samples for the single record types. The later ones
 * fill a record with non-default values, read a short text over it and compare, so that a kept
 * value can be told from a reset one. The equaliser is read in two ways: through a strip, where
 * type errors do not come out, and by its own reader, which throws them.
 */
#include "state/audio_strip.h"

#include <gmock/gmock.h>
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

// Expected band for one entry of the list-of-gains form. Such bands share q 1.1 and slope 12,
// whatever their type; members not set here keep the EqBand defaults.
EqBand graphicBand(const char* type, double freq, double gain) {
  EqBand b;
  b.type = type;
  b.freq = freq;
  b.gain = gain;
  b.q = 1.1;
  b.slope = 12;
  return b;
}

// Expected band for the object form when only "freq" is given, so the rest must come from the
// EqBand defaults.
EqBand bandAt(double freq) {
  EqBand b;
  b.freq = freq;
  return b;
}

// Start value in which the flag, the gain and the band list all differ from EqSettings{}, so a
// reset shows in each of them.
EqSettings activeEq() {
  EqSettings eq;
  eq.enabled = true;
  eq.outputGain = 3;
  eq.bands = {EqBand{}};
  return eq;
}

// A default equaliser has no bands, so the document holds a sample band as an entry of its own.
TEST(AudioStripJson, DefaultsWriteEveryKey) {
  const json doc = loadJsonData("audio_strip_defaults.json");
  expectDefaultWritten<StripSettings>(doc["strip"]);
  expectDefaultWritten<StripBuses>(doc["strip"]["buses"]);
  expectDefaultWritten<EqSettings>(doc["strip"]["eq"]);
  expectDefaultWritten<CompressorSettings>(doc["strip"]["compressor"]);
  expectDefaultWritten<GateSettings>(doc["strip"]["gate"]);
  expectDefaultWritten<EqBand>(doc["band"]);
  expectDefaultWritten<PluginSlot>(doc["plugin"]);
}

// The document is const, so operator[] cannot add a missing key: the data file must hold each key
// used here and at least one band and one plugin.
TEST(AudioStripJson, EveryMemberRoundTrips) {
  const json doc = loadJsonData("audio_strip_full.json");
  const json& strip = doc["strip"];
  expectFullRoundTrip<StripSettings>(strip);
  expectFullRoundTrip<StripBuses>(strip["buses"]);
  expectFullRoundTrip<EqSettings>(strip["eq"]);
  expectFullRoundTrip<EqBand>(strip["eq"]["bands"][0]);
  expectFullRoundTrip<CompressorSettings>(strip["compressor"]);
  expectFullRoundTrip<GateSettings>(strip["gate"]);
  expectFullRoundTrip<PluginSlot>(strip["plugins"][0]);
}

// EqSettings gets no call of its own, because its reader throws on a mistyped value instead of
// keeping the member.
TEST(AudioStripJson, MissingNullAndMistypedKeysKeepMembers) {
  const json doc = loadJsonData("audio_strip_full.json");
  const json& strip = doc["strip"];
  // A mistyped "eq" resets the equaliser; tested below.
  expectEachKeyLenient<StripSettings>(strip, {}, {"eq"});
  expectEachKeyLenient<StripBuses>(strip["buses"]);
  expectEachKeyLenient<EqBand>(strip["eq"]["bands"][0]);
  expectEachKeyLenient<CompressorSettings>(strip["compressor"]);
  expectEachKeyLenient<GateSettings>(strip["gate"]);
  expectEachKeyLenient<PluginSlot>(strip["plugins"][0]);

  expectNonObjectIgnored<StripSettings>(strip);
  expectNonObjectIgnored<CompressorSettings>(strip["compressor"]);
  expectNonObjectIgnored<GateSettings>(strip["gate"]);
}

// The text is read over a strip holding activeEq(); expected is the whole equaliser afterwards.
struct StripEqCase {
  const char* text;
  EqSettings expected;
};

// In a strip, any present value resets the equaliser before it is read.
TEST(AudioStripJson, StripEqualiserIsResetByAnyPresentValue) {
  // Result of the gains [1, "x", 2]: the first becomes a band, reading stops at "x", and the 2 is
  // never reached. The strip keeps what was read up to there.
  EqSettings oneBand;
  oneBand.bands = {graphicBand("LowShelf", 31, 1)};
  // The gain of 3 and the band of activeEq() must be gone, since reading starts again from the
  // defaults.
  EqSettings enabledOnly;
  enabledOnly.enabled = true;
  const StripEqCase cases[] = {
      {R"({"eq": {"bands": []}})", EqSettings{}},
      {R"({"eq": 7})", EqSettings{}},
      {R"({"eq": []})", EqSettings{}},
      {R"({"eq": {"enabled": true}})", enabledOnly},
      {R"({"eq": {"enabled": 1, "outputGain": 3}})", EqSettings{}},
      {R"({"eq": {"bands": [1, "x", 2]}})", oneBand},
      {R"({})", activeEq()},
      {R"({"eq": null})", activeEq()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    StripSettings start;
    start.eq = activeEq();
    // The volume shows that an equaliser which cannot be read leaves the rest of the strip alone.
    start.volume = 42;
    const auto strip = readOver(start, c.text);
    EXPECT_EQ(strip.eq, c.expected);
    EXPECT_EQ(strip.volume, 42.0);
  }
}

struct GraphicCase {
  const char* bands;
  std::vector<EqBand> expected;
};

// A list that starts with a number holds gains, and the position picks the frequency. In [3, 0,
// -2] position 0 gives a low shelf at 31, the zero gives no band and position 2 gives a bell at
// 125. Position 9 is the high shelf at 16000; an eleventh gain is ignored.
TEST(AudioStripJson, GraphicEqualiserFormBecomesBands) {
  const GraphicCase cases[] = {
      {"[3, 0, -2]", {graphicBand("LowShelf", 31, 3), graphicBand("Bell", 125, -2)}},
      {"[0, 0, 0, 0, 0, 0, 0, 0, 0, 6, 9]", {graphicBand("HighShelf", 16000, 6)}},
      {"[0.5, 0, 0, 0, 0, 1.5]",
       {graphicBand("LowShelf", 31, 0.5), graphicBand("Bell", 1000, 1.5)}},
      {"[0, 0]", {}},
      // The first element is not a number: the object form, one default band.
      {"[true]", {EqBand{}}},
      {R"([{"freq": 80}, 4])", {bandAt(80), EqBand{}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bands);
    // The text names only "bands", yet the flag and the output gain must also return to their
    // defaults.
    EqSettings eq = activeEq();
    from_json(json::parse(std::string(R"({"bands": )") + c.bands + "}"), eq);
    EXPECT_EQ(eq.bands, c.expected);
    EXPECT_FALSE(eq.enabled);
    EXPECT_EQ(eq.outputGain, 0.0);
  }
}

// The reader resets the record first and then fills it, so after a throw it holds the defaults
// plus whatever was read before the bad value, not the old contents.
TEST(AudioStripJson, EqualiserReaderRaisesTypeErrorsWhenCalledDirectly) {
  EqSettings eq = activeEq();
  try {
    from_json(json::parse(R"({"bands": [1, "x", 2]})"), eq);
    // Reached only if nothing was thrown; without it a reader that accepts the text would pass
    // unnoticed.
    ADD_FAILURE() << "expected a type error";
  } catch (const json::type_error& e) {
    EXPECT_THAT(e.what(), testing::HasSubstr("type must be number, but is string"));
  }
  EXPECT_EQ(eq.bands, std::vector<EqBand>{graphicBand("LowShelf", 31, 1)});

  eq = activeEq();
  try {
    from_json(json::parse(R"({"enabled": 1, "outputGain": 3})"), eq);
    ADD_FAILURE() << "expected a type error";
  } catch (const json::type_error& e) {
    EXPECT_THAT(e.what(), testing::HasSubstr("type must be boolean, but is number"));
  }
  // The gain of 3 was not stored, so "enabled" is read before "outputGain" and its error ends the
  // reading.
  EXPECT_EQ(eq, EqSettings{});

  eq = activeEq();
  EXPECT_THROW(from_json(json::parse(R"({"outputGain": true})"), eq), json::type_error);
  EXPECT_EQ(eq, EqSettings{});
}

// A gain that is not finite is written as null; reading it back must not
// lose the bands that follow it.
TEST(AudioStripJson, EqualiserWithNullGainKeepsItsBands) {
  EqSettings eq = activeEq();
  eq.outputGain = std::numeric_limits<double>::infinity();
  json doc;
  // The document passes through text because nlohmann's writer puts null for a non-finite number
  // when it dumps. The assertion ends the test if the text does not parse.
  ASSERT_TRUE(parseJson(dumpJson(toJson(eq), -1), doc));
  EqSettings back;
  EXPECT_NO_THROW(from_json(doc, back));
  EXPECT_TRUE(back.enabled);
  EXPECT_EQ(back.outputGain, 0.0);
  EXPECT_EQ(back.bands, eq.bands);
}

struct SendLevelCase {
  const char* text;
  std::map<std::string, double> expected;
};

// One bad level rejects the whole object: with "A": 50 and "M": "x", A stays at 20. A good object
// replaces the map without merging, so {"B": 50, "M": 75.5} drops A and an empty object clears it.
TEST(AudioStripJson, SendLevelsAreReplacedOnlyWhenEveryLevelIsANumber) {
  const std::map<std::string, double> before{{"A", 20}};
  const SendLevelCase cases[] = {
      {R"({"busVolume": {"A": 50, "M": "x"}})", before},
      {R"({"busVolume": {"A": true}})", before},
      {R"({"busVolume": [50]})", before},
      {R"({"busVolume": {}})", {}},
      {R"({"busVolume": {"B": 50, "M": 75.5}})", {{"B", 50}, {"M", 75.5}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    StripSettings start;
    start.busVolume = before;
    EXPECT_EQ(readOver(start, c.text).busVolume, c.expected);
  }
}

// Each text holds one of the two keys, so the other member is expected to keep its start value.
struct MatrixCase {
  const char* text;
  std::vector<std::vector<double>> matrix;
  std::vector<double> channelMixer;
};

// A bad cell or row at any depth rejects the whole value. A null inside the list counts as bad
// too: [100, null] leaves the mixer at {50}.
TEST(AudioStripJson, MatrixAndChannelMixerAreReplacedWholeOrNotAtAll) {
  const std::vector<std::vector<double>> m0{{1}};
  const std::vector<double> c0{50};
  const MatrixCase cases[] = {
      {R"({"matrix": [[1, 0], [0, 1]]})", {{1, 0}, {0, 1}}, c0},
      {R"({"matrix": [[1, 0], "x"]})", m0, c0},
      {R"({"matrix": [[1, "0"]]})", m0, c0},
      {R"({"matrix": [1, 0]})", m0, c0},
      {R"({"matrix": []})", {}, c0},
      {R"({"channelMixer": [100, 0]})", m0, {100, 0}},
      {R"({"channelMixer": [100, null]})", m0, c0},
      {R"({"channelMixer": {"1": 100}})", m0, c0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    StripSettings start;
    start.matrix = m0;
    start.channelMixer = c0;
    const auto strip = readOver(start, c.text);
    EXPECT_EQ(strip.matrix, c.matrix);
    EXPECT_EQ(strip.channelMixer, c.channelMixer);
  }
}

TEST(AudioStripJson, PluginListIsRebuiltFromElementDefaults) {
  StripSettings start;
  start.plugins = {PluginSlot{"p-1", "/a", "A", "u", false, "s"}};
  const auto strip = readOver(start, R"({"plugins": [{"path": "/plugins/comp.vst3"}]})");
  ASSERT_EQ(strip.plugins.size(), 1u);
  // Nothing of the old slot "p-1" shows through: the members without a key are the defaults, with
  // the flag true.
  EXPECT_EQ(strip.plugins[0], (PluginSlot{"", "/plugins/comp.vst3", "", "", true, ""}));

  // A value that is not a list keeps the old plugins, while a list with a bad element is accepted
  // and gives a default slot for it.
  EXPECT_EQ(readOver(start, R"({"plugins": {}})").plugins, start.plugins);
  EXPECT_EQ(readOver(start, R"({"plugins": [3]})").plugins, std::vector<PluginSlot>(1));
}

TEST(AudioStripJson, MetersAreNeitherWrittenNorRead) {
  StripSettings strip;
  strip.meterLeft = -12;
  strip.meterRight = -6;
  const json written = toJson(strip);
  EXPECT_EQ(jsonText(written), jsonText(toJson(StripSettings{})));
  // The comparison above would miss a meter key written with a fixed value; looking at the key
  // names catches that.
  for (const auto& [key, value] : written.items())
    EXPECT_EQ(key.find("meter"), std::string::npos) << key;

  // The volume proves that the document was read and only the meters were passed over.
  const auto read = readOver(strip, R"({"meterLeft": 0, "meterRight": 0, "volume": 50})");
  EXPECT_EQ(read.meterLeft, -12.0);
  EXPECT_EQ(read.meterRight, -6.0);
  EXPECT_EQ(read.volume, 50.0);
}

// Unlike the equaliser, these records are not reset first: ratio 4 and bus A survive a document
// that does not name them, and the text "x" leaves the gate as it was.
TEST(AudioStripJson, NestedProcessingRecordsAreReadOverCurrentValues) {
  StripSettings start;
  start.compressor.ratio = 4;
  start.gate.hold = 20;
  start.buses.A = true;
  const auto strip =
      readOver(start, R"({"compressor": {"enabled": true}, "gate": "x", "buses": {"M": false}})");
  EXPECT_TRUE(strip.compressor.enabled);
  EXPECT_EQ(strip.compressor.ratio, 4.0);
  EXPECT_EQ(strip.gate, start.gate);
  EXPECT_FALSE(strip.buses.M);
  EXPECT_TRUE(strip.buses.A);
}

}  // namespace
}  // namespace brv
