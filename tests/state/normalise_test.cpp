/*
 * Loads production and settings records from JSON, runs normalise over them and checks that the
 * result is complete, in range and stable. Fixture files pair an input with expected values, which
 * are looked up by JSON pointer in the record written back to JSON. Two shape checks hold the
 * rules that apply whatever the input was, so they also serve the hostile documents, for which no
 * single values are listed. Many tests normalise a second time and compare, because a repaired
 * record must pass through unchanged.
 */
#include "state/normalise.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "record_json_util.h"
#include "state/defaults.h"
#include "state/vocab/frame_rate.h"

namespace brv {
namespace {

using test::jsonText;
using test::loadJsonData;
using test::toJson;

// A fixed folder, given to both normalise and defaultSettings so that the records they produce can
// be compared.
constexpr const char* kDocuments = "/Users/ann/Documents";

// Only reads, into a default-constructed record; the caller runs normalise itself.
ProductionState loadProduction(const json& doc) {
  ProductionState p;
  from_json(doc, p);
  return p;
}

AppSettings loadSettings(const json& doc) {
  AppSettings s;
  from_json(doc, s);
  return s;
}

// The fixtures write "<default frame rate>" for the machine's default rate.
json withDefaultFrameRate(json j) {
  // Only a string that equals the placeholder as a whole is replaced, not one that merely contains
  // it.
  if (j.is_string() && j == "<default frame rate>") return defaultFrameRate();
  // Arrays and objects are both structured, so a placeholder is found at any depth. The argument
  // is a copy, which leaves the fixture as it was loaded.
  if (j.is_structured()) {
    for (json& e : j) e = withDefaultFrameRate(e);
  }
  return j;
}

// Checks one case of a fixture file: the document under "input" is loaded
// and normalised; every JSON pointer under "expect" holds the given value
// (numbers compare by value) and every pointer under "sizes" a list or
// object of that size.
void checkCase(const json& c, const json& written) {
  // Puts the case name on every failure below. Each case must have one: reading a missing key from
  // a const json object with [] has no defined result.
  SCOPED_TRACE(c["name"].get<std::string>());
  // Both sections are optional: a missing one reads as an empty object and its loop checks
  // nothing.
  const json expect = c.value("expect", json::object());
  const json sizes = c.value("sizes", json::object());
  for (const auto& [pointer, value] : expect.items()) {
    const json::json_pointer at(pointer);
    // The pointer must exist before the const lookup below. A failure here leaves only this
    // helper, so the calling test still goes on to its other checks.
    ASSERT_TRUE(written.contains(at)) << pointer;
    EXPECT_EQ(written[at], withDefaultFrameRate(value)) << pointer << ": " << jsonText(written[at]);
  }
  for (const auto& [pointer, size] : sizes.items()) {
    const json::json_pointer at(pointer);
    ASSERT_TRUE(written.contains(at)) << pointer;
    EXPECT_EQ(written[at].size(), size.get<size_t>()) << pointer;
  }
}

// The shapes every normalised production has.
void expectProductionShape(const ProductionState& p) {
  // EXPECT_GE marks lists that may be longer than the minimum, EXPECT_EQ those with one exact
  // length.
  EXPECT_GE(p.transitions.size(), 4u);
  EXPECT_EQ(p.overlays.size(), 16u);
  EXPECT_GE(p.overlaySettings.size(), 16u);
  EXPECT_TRUE(p.audio.fx.count("master"));
  for (char letter : std::string("ABCDEFG")) EXPECT_TRUE(p.audio.fx.count(busEffectsKey(letter)));
  EXPECT_GE(p.streamingDestinations.size(), 5u);
  // Without a play list the range check on selectedPlayList further down could not be met by any
  // index.
  ASSERT_GE(p.playLists.size(), 1u);
  EXPECT_EQ(p.dynamic.input.size(), 4u);
  EXPECT_EQ(p.dynamic.value.size(), 4u);
  EXPECT_GE(p.categoryNames.size(), 7u);
  for (size_t i = 0; i < p.inputs.size(); ++i) {
    // Numbers start at 1 and follow the position: the input at index 2 must carry number 3,
    // whatever the document said.
    EXPECT_EQ(p.inputs[i].number, static_cast<int>(i) + 1);
    EXPECT_FALSE(p.inputs[i].key.empty());
    EXPECT_EQ(p.inputs[i].layers.size(), 10u);
    EXPECT_GE(p.inputs[i].category, 0);
    EXPECT_LE(p.inputs[i].category, 6);
    EXPECT_GE(p.inputs[i].selectedIndex, 0);
    // The upper bound applies only to a list with items; for an empty one even index 0 would fail
    // it.
    if (p.inputs[i].list && !p.inputs[i].list->items.empty()) {
      EXPECT_LT(p.inputs[i].selectedIndex, static_cast<int>(p.inputs[i].list->items.size()));
    }
  }
  EXPECT_GE(p.selectedPlayList, 0);
  EXPECT_LT(p.selectedPlayList, static_cast<int>(p.playLists.size()));
  EXPECT_GE(p.ui.categoryFilter, 0);
  EXPECT_LE(p.ui.categoryFilter, 6);
  EXPECT_EQ(p.outputStatus, OutputStatus{});
}

// The shapes every normalised settings record has.
void expectSettingsShape(const AppSettings& s) {
  EXPECT_GE(s.display.fullscreen.size(), 4u);
  for (const FullscreenOutput& f : s.display.fullscreen) EXPECT_FALSE(f.limitedRange);
  ASSERT_EQ(s.outputs.slots.size(), 8u);
  for (const OutputSlot& slot : s.outputs.slots) EXPECT_EQ(slot.overlays.size(), 16u);
  ASSERT_GE(s.outputs.multiView.size(), 2u);
  for (const MultiViewSettings& m : s.outputs.multiView) EXPECT_GE(m.slots.size(), 8u);
  EXPECT_GE(s.decoders.deintRev, 1);
  EXPECT_FALSE(s.recording.folder.empty());
  EXPECT_GE(s.recording.recorders.size(), 2u);
  EXPECT_EQ(s.external.outputs.size(), 4u);
  EXPECT_GE(s.external.audioRev, 1);
  EXPECT_FALSE(s.tally.arduino.empty());
  ASSERT_FALSE(s.streaming.profiles.empty());
  for (const StreamingProfile& p : s.streaming.profiles) EXPECT_GE(p.destinations.size(), 5u);
  // selectedProfile stays as read (the fixture cases): applying it clamps.
  EXPECT_FALSE(s.ziredAvazoz.folder.empty());
  // Exactly these two spellings are accepted, so any other language in a document must have been
  // replaced.
  EXPECT_TRUE(s.options.language == "English" || s.options.language == "Русский");
}

TEST(NormaliseProduction, FixtureCases) {
  const json cases = loadJsonData("normalise_production_cases.json");
  // An empty fixture file would otherwise pass without checking a single case.
  ASSERT_FALSE(cases.empty());
  for (const json& c : cases) {
    ProductionState p = loadProduction(c["input"]);
    normalise(p);
    checkCase(c, toJson(p));
    expectProductionShape(p);
    // The copy is taken after the first pass, so the comparison shows what the second pass alone
    // does.
    const ProductionState once = p;
    normalise(p);
    EXPECT_TRUE(p == once) << "a second pass changes " << c["name"].get<std::string>();
  }
}

// The document supplies overlay 0 and the master effects, so the loop starts at 1. The master gain
// of 4 must survive while the bus entries A to G, which are missing, are filled in from the
// defaults.
TEST(NormaliseProduction, AddedEntriesAreTheDefaults) {
  ProductionState p = loadProduction(json::parse(
      R"({"overlaySettings": [{"effect": "Wipe"}], "audio": {"fx": {"master": {"gainDb": 4}}}})"));
  normalise(p);
  for (int i = 1; i < 16; ++i) {
    EXPECT_EQ(jsonText(toJson(p.overlaySettings[i])), jsonText(toJson(defaultOverlaySettings(i))));
  }
  const ProductionState fresh = defaultProduction();
  EXPECT_EQ(p.audio.fx.at("master").gainDb, 4);
  for (char letter : std::string("ABCDEFG")) {
    const std::string key = busEffectsKey(letter);
    EXPECT_EQ(jsonText(toJson(p.audio.fx.at(key))), jsonText(toJson(fresh.audio.fx.at(key))));
  }
}

// Covers a key that is empty and one that is absent; both count as missing. A generated id is
// recognised by its length of 36 characters.
TEST(NormaliseProduction, EmptyKeysGetFreshIdsAndOthersStay) {
  ProductionState p =
      loadProduction(json::parse(R"({"inputs": [{"key": ""}, {"key": "mine"}, {"number": 5}]})"));
  normalise(p);
  ASSERT_EQ(p.inputs.size(), 3u);
  EXPECT_EQ(p.inputs[0].key.size(), 36u);
  EXPECT_EQ(p.inputs[1].key, "mine");
  EXPECT_EQ(p.inputs[2].key.size(), 36u);
  EXPECT_NE(p.inputs[0].key, p.inputs[2].key);
}

// The preview refers to an input by its key, so the first "cam" has to keep it and only the later
// ones are given new ids.
TEST(NormaliseProduction, DuplicateKeysAreMadeUnique) {
  ProductionState p = loadProduction(json::parse(
      R"({"preview": "cam", "inputs": [{"key": "cam", "title": "A"}, {"key": "cam", "title": "B"},
          {"key": "other"}, {"key": "cam", "title": "C"}]})"));
  normalise(p);
  ASSERT_EQ(p.inputs.size(), 4u);
  EXPECT_EQ(p.inputs[0].key, "cam") << "the first input keeps its key and what refers to it";
  EXPECT_EQ(p.inputs[2].key, "other");
  EXPECT_EQ(p.inputs[1].key.size(), 36u);
  EXPECT_EQ(p.inputs[3].key.size(), 36u);
  EXPECT_NE(p.inputs[1].key, p.inputs[3].key);
  // Once the keys are unique nothing is left to replace; new ids on every pass would break
  // references to these inputs.
  ProductionState again = p;
  normalise(again);
  EXPECT_EQ(again.inputs[1].key, p.inputs[1].key) << "a second pass changes nothing";
}

// The lists get wrong lengths as well as running flags: 2 streaming, 12 srt and 1 fullscreen entry
// must come back as 5, 8 and 4, all in the default state.
TEST(NormaliseProduction, NeverReportsARunningOutput) {
  ProductionState p;
  p.outputStatus.recording = true;
  p.outputStatus.recordingStart = 1234;
  p.outputStatus.streaming = {true, true};
  p.outputStatus.srt.assign(12, true);
  p.outputStatus.fullscreenOn = {true};
  p.outputStatus.playList = true;
  p.outputStatus.playListIndex = 3;
  normalise(p);
  EXPECT_EQ(p.outputStatus, OutputStatus{});
  EXPECT_EQ(p.outputStatus.streaming.size(), 5u);
  EXPECT_EQ(p.outputStatus.srt.size(), 8u);
  EXPECT_EQ(p.outputStatus.fullscreenOn.size(), 4u);
  EXPECT_EQ(p.outputStatus.virtualCameras.size(), 4u);
}

// The defaults must already meet every rule normalise applies, so a default that breaks one shows
// up here as a difference.
TEST(NormaliseProduction, LeavesTheDefaultProductionAsItIs) {
  ProductionState p = defaultProduction();
  const std::string before = jsonText(toJson(p));
  normalise(p);
  EXPECT_EQ(jsonText(toJson(p)), before);
}

TEST(NormaliseProduction, HostileDocumentIsRepairedAndASecondPassChangesNothing) {
  ProductionState p = loadProduction(loadJsonData("normalise_hostile_production.json"));
  normalise(p);
  expectProductionShape(p);
  const ProductionState once = p;
  normalise(p);
  // The text comparison shows what differs when it fails; the next line compares the records
  // themselves.
  EXPECT_EQ(jsonText(toJson(p)), jsonText(toJson(once)));
  EXPECT_TRUE(p == once);
}

TEST(NormaliseSettings, FixtureCases) {
  const json cases = loadJsonData("normalise_settings_cases.json");
  ASSERT_FALSE(cases.empty());
  for (const json& c : cases) {
    AppSettings s = loadSettings(c["input"]);
    normalise(s, kDocuments);
    checkCase(c, toJson(s));
    expectSettingsShape(s);
    const AppSettings once = s;
    normalise(s, kDocuments);
    EXPECT_TRUE(s == once) << "a second pass changes " << c["name"].get<std::string>();
  }
}

// Two fullscreen entries are given, so indexes 2 and 3 are the added ones, and both must match the
// default entry at index 1. The other lists start empty, so every entry in them is an added one.
// The loops check content only; the list lengths are held by expectSettingsShape in other tests.
TEST(NormaliseSettings, AddedEntriesAreTheDefaults) {
  const AppSettings defaults = defaultSettings(kDocuments);
  AppSettings s = loadSettings(json::parse(
      R"({"display": {"fullscreen": [{"display": "2"}, {"display": "3"}]},
          "outputs": {"slots": [], "multiView": []},
          "external": {"outputs": [], "audioRev": 1}})"));
  normalise(s, kDocuments);
  for (size_t i = 2; i < 4; ++i) {
    EXPECT_EQ(jsonText(toJson(s.display.fullscreen[i])),
              jsonText(toJson(defaults.display.fullscreen[1])));
  }
  for (const OutputSlot& slot : s.outputs.slots) {
    EXPECT_EQ(jsonText(toJson(slot)), jsonText(toJson(OutputSlot{})));
  }
  for (const MultiViewSettings& m : s.outputs.multiView) {
    EXPECT_EQ(jsonText(toJson(m)), jsonText(toJson(defaults.outputs.multiView[0])));
  }
  for (const ExternalOutput& out : s.external.outputs) {
    EXPECT_EQ(jsonText(toJson(out)), jsonText(toJson(ExternalOutput{})));
  }
}

TEST(NormaliseSettings, FirstRunSettingsOnlyGainOutputSlots) {
  // A new settings record holds four output slots; a loaded one always eight.
  AppSettings s = defaultSettings(kDocuments);
  // Normalised settings hold revisions of at least 1, so both are set beforehand and the slots
  // remain the only expected difference.
  s.decoders.deintRev = 1;
  s.external.audioRev = 1;
  AppSettings expected = s;
  // resize appends default-constructed slots, the same content the test above expects of added
  // ones.
  expected.outputs.slots.resize(8);
  normalise(s, kDocuments);
  EXPECT_EQ(jsonText(toJson(s)), jsonText(toJson(expected)));
}

// An absent id and an empty one are treated alike, while "mine" must stay, and the second pass
// must not hand out new ids again.
TEST(NormaliseSettings, ShortcutsWithoutIdsGetFreshOnesAndOthersKeepTheirs) {
  AppSettings s = loadSettings(json::parse(
      R"({"shortcuts": [{"key": "F1", "fn": "Cut"}, {"id": "mine", "key": "F2", "fn": "Fade"},
                        {"id": "", "key": "F3", "fn": "Cut"}]})"));
  normalise(s, kDocuments);
  ASSERT_EQ(s.shortcuts.size(), 3u);
  EXPECT_EQ(s.shortcuts[0].id.size(), 36u);
  EXPECT_EQ(s.shortcuts[1].id, "mine");
  EXPECT_EQ(s.shortcuts[2].id.size(), 36u);
  EXPECT_NE(s.shortcuts[0].id, s.shortcuts[2].id);
  const AppSettings once = s;
  normalise(s, kDocuments);
  EXPECT_TRUE(s == once) << "a second pass keeps the ids given";
}

TEST(NormaliseSettings, HostileDocumentIsRepairedAndASecondPassChangesNothing) {
  AppSettings s = loadSettings(loadJsonData("normalise_hostile_settings.json"));
  normalise(s, kDocuments);
  expectSettingsShape(s);
  const AppSettings once = s;
  normalise(s, kDocuments);
  EXPECT_EQ(jsonText(toJson(s)), jsonText(toJson(once)));
  EXPECT_TRUE(s == once);
}

}  // namespace
}  // namespace brv
