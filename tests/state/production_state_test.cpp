// The production document: its records, defaults, lenient reading and the
// form of the written text.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>

#include "state/defaults.h"
#include "state/output_status.h"
#include "state/production_records.h"
#include "state/production_state.h"
#include "support/test_support.h"

namespace brv {
namespace {

// Every key path of a document, one per line, sorted: "a.b" for members,
// "a[]" for the elements of an array (the union over all elements).
void collectPaths(const json& j, const std::string& path, std::set<std::string>& out) {
  // A member's own path is added before its value is visited, so a key is listed whatever its
  // value is, null included. The root path is empty and gets no dot: {"a": {"b": 1}} gives "a" and
  // "a.b".
  if (j.is_object()) {
    for (auto it = j.begin(); it != j.end(); ++it) {
      const std::string p = path.empty() ? it.key() : path + "." + it.key();
      out.insert(p);
      collectPaths(it.value(), p, out);
    }
  } else if (j.is_array()) {
    // Elements share one path and the set drops repeats, so [{"x": 1}, {"y": 2}] under "a" gives
    // "a", "a[].x" and "a[].y". An empty array shows nothing of its elements' keys, which is why
    // productionWithEveryList puts an element in each list.
    for (const auto& e : j) collectPaths(e, path + "[]", out);
  }
}

std::string keyPaths(const json& j) {
  std::set<std::string> paths;
  collectPaths(j, "", paths);
  std::string text;
  // Each path ends in a newline, the last one too. The golden file is compared as one string, so
  // it needs that final newline.
  for (const auto& p : paths) text += p + "\n";
  return text;
}

// Checks that every object in the text lists its keys in ascending byte
// order, reading the text with an order-keeping parser.
bool keysAscending(const nlohmann::ordered_json& j) {
  if (j.is_object()) {
    // Points at the previous key instead of copying it. The key belongs to j, which does not
    // change during the walk, so the pointer stays valid.
    const std::string* last = nullptr;
    for (auto it = j.begin(); it != j.end(); ++it) {
      // Strings compare by byte, so capitals come before small letters: "B" must stand before "a".
      if (last && !(*last < it.key())) return false;
      last = &it.key();
      if (!keysAscending(it.value())) return false;
    }
  } else if (j.is_array()) {
    for (const auto& e : j)
      if (!keysAscending(e)) return false;
  }
  return true;
}

void addAllEffects(MixerState& m) {
  // A default mixer has an empty effects map, so without these entries no effect key would be
  // written at all. The master and the letters A to G make eight entries. An existing entry is
  // overwritten with defaults, so a caller that wants other values must set them after this call,
  // as prior() does.
  m.fx[kMasterEffectsKey] = FxSettings{};
  for (char letter : kBusLetters) m.fx[busEffectsKey(letter)] = FxSettings{};
}

// A production with one default element in every list, so that the written
// document shows every key of every record.
ProductionState productionWithEveryList() {
  ProductionState p;
  p.inputs.emplace_back();
  p.transitions.emplace_back();
  p.overlaySettings.emplace_back();
  // No emplace_back is needed for playLists itself, because a default production already holds one
  // list. dataSources starts without an element and needs one before its tables can be reached.
  p.playLists[0].items.emplace_back();
  p.streamingDestinations.emplace_back();
  p.dataSources.emplace_back();
  p.dataSources[0].tables.emplace_back();
  addAllEffects(p.audio);
  return p;
}

ProductionState roundTrip(const ProductionState& p, int indent) {
  json j;
  // Going through text, not straight from one JSON value to a record, puts the writer and the
  // parser under test as well.
  EXPECT_TRUE(parseJson(dumpJson(json(p), indent), j));
  // Reading into a new production means that a member lost on the way comes back as its default
  // and fails the caller's comparison, provided the caller set it to something else.
  ProductionState back;
  from_json(j, back);
  return back;
}

TEST(ProductionState, DefaultsOfTheConstructor) {
  const ProductionState p;
  EXPECT_EQ(p.presetName, "Untitled");
  EXPECT_FALSE(p.presetPath);
  EXPECT_TRUE(p.inputs.empty());
  EXPECT_TRUE(p.transitions.empty());
  ASSERT_EQ(p.overlays.size(), 16u);
  for (const auto& o : p.overlays) EXPECT_EQ(o.phase, "off");
  EXPECT_TRUE(p.overlaySettings.empty());
  // The size is asserted because the next line indexes the first list.
  ASSERT_EQ(p.playLists.size(), 1u);
  EXPECT_EQ(p.playLists[0].name, "Default");
  EXPECT_EQ(p.categoryNames,
            (std::vector<std::string>{"All", "Red", "Green", "Orange", "Purple", "Aqua", "Blue"}));
  EXPECT_EQ(p.ext, json::object());
  EXPECT_TRUE(p.mergeOnTop);
  EXPECT_EQ(p.streamingProfile, "Default");
  EXPECT_EQ(p.dynamic.input, SlotList(4));
  EXPECT_EQ(p.dynamic.value, std::vector<std::string>(4));
  EXPECT_TRUE(p.audio.fx.empty());
  EXPECT_EQ(p.outputStatus, OutputStatus{});

  const OverlaySettings o;
  EXPECT_EQ(o.pip.zoom, 0.5);
  EXPECT_EQ(o.pip.panX, 0.5);
  EXPECT_EQ(o.pip.panY, -0.5);
  EXPECT_EQ(o.pip.zoomX, 1.0);
  EXPECT_EQ(o.pip.cropX2, 1.0);
  EXPECT_EQ(o.border.colour, "#FFFFFF");
}

TEST(ProductionState, DefaultWritesTheDocumentKeys) {
  const json j = ProductionState{};
  std::set<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.insert(it.key());
  // presetPath, preview and active are not in this set: a default production writes no key for
  // them. Comparing whole sets catches an extra key as well as a missing one.
  EXPECT_EQ(keys,
            (std::set<std::string>{"presetName", "inputs", "transitions", "mergeOnTop", "tbar",
                                   "fadeToBlack", "overlays", "overlaySettings", "audio", "dynamic",
                                   "playLists", "selectedPlayList", "ui", "streamingDestinations",
                                   "streamingProfile", "dataSources", "categoryNames", "ext"}));
}

TEST(ProductionState, KeySetMatchesTheGoldenFile) {
  const QByteArray golden = test::readFile(test::dataPath("production_keys.txt"));
  // Stops on an empty golden file, so that the failure names the file and not a long difference
  // between key lists.
  ASSERT_FALSE(golden.isEmpty());
  // Adding, renaming or dropping a written key in one of these records changes this text, so the
  // golden file has to change with it.
  EXPECT_EQ(keyPaths(json(productionWithEveryList())), golden.toStdString());
}

TEST(ProductionState, RoundTripsAtBothIndentWidths) {
  EXPECT_EQ(roundTrip(ProductionState{}, 1), ProductionState{});
  const ProductionState full = productionWithEveryList();
  EXPECT_EQ(roundTrip(full, 1), full);
  EXPECT_EQ(roundTrip(full, 2), full);
  // The production a new preset starts from: two inputs with their layers,
  // four transitions, sixteen overlay settings, eight effect entries and five
  // streaming destinations.
  const ProductionState fresh = defaultProduction();
  EXPECT_EQ(roundTrip(fresh, 1), fresh);
  EXPECT_EQ(roundTrip(fresh, 2), fresh);
}

TEST(ProductionState, RoundTripsChangedValues) {
  ProductionState p = productionWithEveryList();
  // An empty path is a value of its own and must come back as "", not as unset.
  p.presetPath = "";
  p.preview = "k1";
  p.active = "k2";
  p.tbar = 0.25;
  p.mergeOnTop = false;
  p.overlays[3] = OverlayState{"in", "last", "on", 1.0};
  p.overlaySettings[0].stingerInput = "s";
  p.overlaySettings[0].stingerMatte = "";
  p.overlaySettings[0].pip.rotate = 12.5;
  p.audio.buses[6].name = "Bus G";
  p.audio.fx["master"].plugins.push_back(PluginSlot{"id", "path", "name", "uid", false, "st"});
  // Five slots where the default has four, with gaps at 0 and 2: both the length and the empty
  // slots must survive.
  p.dynamic.input = {std::nullopt, "k1", std::nullopt, "k3", "k5"};
  p.ui.waveform = "Luma";
  p.dataSources[0].options = {{"sheet", 2}};
  p.dataSources[0].tables[0].rows = {{"a", "b"}, {}};
  p.categoryNames.push_back("Extra");
  p.ext = {{"rundown", {{"items", json::array()}}}};
  EXPECT_EQ(roundTrip(p, 1), p);
}

TEST(ProductionState, NotFiniteTbarIsWrittenAsNullAndReadsAsDefault) {
  ProductionState p;
  p.tbar = std::nan("");
  const std::string text = dumpJson(json(p), -1);
  // JSON has no NaN, so the writer puts null. Null is not a number, so tbar keeps the 0.0 of the
  // new production that roundTrip reads into.
  EXPECT_NE(text.find("\"tbar\":null"), std::string::npos);
  EXPECT_EQ(roundTrip(p, 1).tbar, 0.0);
}

TEST(ProductionState, WrittenKeysAscendInEveryObject) {
  ProductionState p = productionWithEveryList();
  // ext holds free-form JSON, so its keys can be given out of order here, nested and inside an
  // array. The mixed case shows byte order: "Alpha" before "zeta", "B" before "a".
  p.ext = json::parse(R"({"zeta": {"b": 1, "B": 2, "a": [ {"y": 1, "X": 0} ]}, "Alpha": 1})");
  for (int indent : {-1, 1, 2}) {
    const std::string text = dumpJson(json(p), indent);
    EXPECT_TRUE(keysAscending(nlohmann::ordered_json::parse(text))) << indent;
  }
}

TEST(ProductionState, PresetAndSettingsIndentWidths) {
  const std::string preset = dumpJson(json(ProductionState{}), 1);
  // A brace, a newline, one space and the seven characters of the quoted key make ten; an indent
  // of 2 adds one space, hence eleven below. "audio" comes first because the keys are sorted.
  EXPECT_EQ(preset.substr(0, 10), "{\n \"audio\"");
  EXPECT_NE(preset.find("\n  \"buses\""), std::string::npos);
  const std::string settings = dumpJson(json(ProductionState{}), 2);
  EXPECT_EQ(settings.substr(0, 11), "{\n  \"audio\"");
  EXPECT_NE(settings.find("\n    \"buses\""), std::string::npos);
  // Whole doubles keepProduction their fraction, integers do not get one.
  EXPECT_NE(preset.find("\"tbar\": 0.0"), std::string::npos);
  // The comma proves that the number ends after the 0; a written 0.0 would not match.
  EXPECT_NE(preset.find("\"selectedPlayList\": 0,"), std::string::npos);
}

// The record each case reads over: lists and optionals that a case may keepProduction,
// empty or reset.
ProductionState prior() {
  // The values differ from the defaults where it matters, so that keeping, resetting and replacing
  // give different results. A default production has no preset path and no transitions, for
  // instance, while this one has a path and four slots.
  ProductionState p;
  p.presetPath = "old.brvp";
  p.transitions = std::vector<TransitionSlot>(4);
  p.ui.basic = true;
  addAllEffects(p.audio);
  // Must follow addAllEffects, which would overwrite the entry. The changed equaliser shows
  // whether a read kept the effects map or rebuilt it.
  p.audio.fx["master"].eq.enabled = true;
  p.audio.fx["master"].eq.outputGain = 3.0;
  p.audio.master.volume = 80.0;
  p.audio.buses[0].volume = 70.0;
  return p;
}

struct ProdCase {
  const char* doc;
  std::function<void(ProductionState&)> expect;  // turns prior() into the result
};

// Holds no state; it gives the test below its parameter type, and the Document and Records suites
// supply the cases.
class ProductionRead : public testing::TestWithParam<ProdCase> {};

TEST_P(ProductionRead, ReadsLeniently) {
  const ProdCase& c = GetParam();
  // Every document names the prior preset path, so only the case's keys act.
  json doc = {{"presetPath", "old.brvp"}};
  // update replaces keys that doc already has, so a case that names presetPath itself wins over
  // the line above. The cases with null and "" depend on this.
  doc.update(json::parse(c.doc));
  ProductionState got = prior();
  from_json(doc, got);
  // The expected result starts from the same prior(), so a case states only what the read changes.
  ProductionState want = prior();
  c.expect(want);
  // The text gives a readable difference on failure but leaves out members that are never written;
  // the comparison with == covers those.
  EXPECT_EQ(dumpJson(json(got), -1), dumpJson(json(want), -1)) << c.doc;
  EXPECT_TRUE(got == want) << c.doc;
}

// The expectation for a document that must leave prior() as it is.
void keepProduction(ProductionState&) {}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Document, ProductionRead, testing::Values(
    ProdCase{R"({"tbar": "0.5"})", keepProduction},
    ProdCase{R"({"tbar": true})", keepProduction},
    ProdCase{R"({"tbar": 1})", [](ProductionState& p) { p.tbar = 1.0; }},
    ProdCase{R"({"mergeOnTop": 1})", keepProduction},
    ProdCase{R"({"mergeOnTop": false})", [](ProductionState& p) { p.mergeOnTop = false; }},
    ProdCase{R"({"selectedPlayList": 2.9})", [](ProductionState& p) { p.selectedPlayList = 2; }},
    ProdCase{R"({"selectedPlayList": -2.9})", [](ProductionState& p) { p.selectedPlayList = -2; }},
    ProdCase{R"({"selectedPlayList": true})", [](ProductionState& p) { p.selectedPlayList = 1; }},
    ProdCase{R"({"selectedPlayList": 3000000000})", keepProduction},
    ProdCase{R"({"presetPath": null})", [](ProductionState& p) { p.presetPath.reset(); }},
    ProdCase{R"({"presetPath": ""})", [](ProductionState& p) { p.presetPath = ""; }},
    ProdCase{R"({"preview": "k", "active": 3})", [](ProductionState& p) { p.preview = "k"; }},
    ProdCase{R"({"transitions": [{}, 5, {"effect": "Cut"}]})", [](ProductionState& p) {
      // The 5 is not an object but still takes a place as a default element, so "Cut" stays at
      // index 2. Its second value is not in the document and is the default 500.0. Nothing of the
      // four prior slots remains.
      p.transitions = {TransitionSlot{}, TransitionSlot{}, TransitionSlot{"Cut", 500.0}}; }},
    ProdCase{R"({"transitions": {"effect": "Cut"}})", keepProduction},
    ProdCase{R"({"transitions": "Cut"})", keepProduction},
    ProdCase{R"({"transitions": []})", [](ProductionState& p) { p.transitions.clear(); }},
    ProdCase{R"({"categoryNames": ["a", 1]})", keepProduction},
    ProdCase{R"({"categoryNames": ["a"]})", [](ProductionState& p) { p.categoryNames = {"a"}; }},
    ProdCase{R"({"ext": 5})", [](ProductionState& p) { p.ext = 5; }},
    ProdCase{R"({"ext": null})", keepProduction},
    ProdCase{R"({"ui": []})", keepProduction},
    ProdCase{R"({"ui": {"search": "cam"}})", [](ProductionState& p) { p.ui.search = "cam"; }},
    ProdCase{R"({"overlays": [{}, {"input": null, "phase": "on"}, {"input": "k", "progress": 1}]})",
             [](ProductionState& p) {
      // The list takes the document's length, three here in place of sixteen. A null input reads
      // as no input, and the integer 1 as 1.0.
      p.overlays = {OverlayState{}, OverlayState{std::nullopt, std::nullopt, "on", 0.0},
                    OverlayState{"k", std::nullopt, "off", 1.0}}; }},
    ProdCase{R"({"overlaySettings": [{}, {"pip": {"zoom": 1}, "border": {"thickness": 2}}]})",
             [](ProductionState& p) {
      // prior() has no overlay settings, so resize gives two default elements. In the second only
      // zoom and thickness change; the rest of pip keeps its element defaults, such as a panX of
      // 0.5.
      p.overlaySettings.resize(2);
      p.overlaySettings[1].pip.zoom = 1.0;
      p.overlaySettings[1].border.thickness = 2.0; }},
    ProdCase{R"({"dynamic": {"input": [null, "k"]}})", [](ProductionState& p) {
      // Null is a valid empty slot here, whereas one wrong element in a list of strings rejects
      // that list. The length follows the document, and value, which is not named, keeps its four
      // strings.
      p.dynamic.input = {std::nullopt, "k"}; }},
    ProdCase{R"({"dynamic": {"input": "k", "value": ["a", 2]}})", keepProduction},
    ProdCase{R"({"dynamic": {"value": ["a"]}})", [](ProductionState& p) { p.dynamic.value = {"a"}; }}));

// Cases for the records nested in the production, run through the same ReadsLeniently test.
INSTANTIATE_TEST_SUITE_P(Records, ProductionRead, testing::Values(
    ProdCase{R"({"audio": {"buses": {"B": {"volume": 50}}}})", [](ProductionState& p) {
      // The letter B stands for index 1. Buses are read over their current values, so bus A keeps
      // its prior volume of 70. A letter outside A to G, or a small one, matches no bus, as the
      // next case shows.
      p.audio.buses[1].volume = 50.0; }},
    ProdCase{R"({"audio": {"buses": {"H": {"volume": 50}, "a": {"volume": 50}}}})", keepProduction},
    ProdCase{R"({"audio": {"buses": [{"volume": 50}]}})", keepProduction},
    ProdCase{R"({"audio": {"master": 5, "headphonesVolume": "x"}})", keepProduction},
    ProdCase{R"({"audio": {"fx": {"master": {"gainDb": 2}}}})", [](ProductionState& p) {
      // Unlike the buses, the effects map is rebuilt: entries not in the document go, and the
      // master entry starts from defaults, so the prior equaliser gain of 3.0 is lost. Indexing
      // after clear creates that default entry.
      p.audio.fx.clear();
      p.audio.fx["master"].gainDb = 2.0; }},
    ProdCase{R"({"audio": {"fx": [{"gainDb": 2}]}})", keepProduction},
    // The equaliser's reader refuses a non-boolean "enabled"; it is reset and
    // the rest of the mixer is read.
    ProdCase{R"({"audio": {"showBuses": true, "fx": {"master": {"eq": {"enabled": 1}, "agc": true}}}})",
             [](ProductionState& p) {
      p.audio.showBuses = true;
      p.audio.fx.clear();
      p.audio.fx["master"].agc = true; }},
    ProdCase{R"({"playLists": [{}, {"name": "B", "items": [{"input": "k", "duration": 5}, 1]}]})",
             [](ProductionState& p) {
      p.playLists = {PlayList{}, PlayList{}};
      p.playLists[1].name = "B";
      // The 1 in the items is kept as a default item, so the list has two.
      p.playLists[1].items = {PlayListItem{"k", 5.0}, PlayListItem{}}; }},
    ProdCase{R"({"streamingDestinations": [{"url": "rtmp://x"}]})", [](ProductionState& p) {
      p.streamingDestinations = {StreamDestination{}};
      p.streamingDestinations[0].url = "rtmp://x"; }},
    ProdCase{R"({"dataSources": [{"id": "d", "options": [1]}]})", [](ProductionState& p) {
      p.dataSources = {DataSource{}};
      p.dataSources[0].id = "d";
      // Builds the JSON array [1]. options takes the array as it stands, although its default is
      // an object.
      p.dataSources[0].options = {1}; }},
    ProdCase{R"({"dataSources": [{"tables": [{"name": "T", "columns": ["c"], "rows": [["a"], ["b", 2]]}]}]})",
             [](ProductionState& p) {
      p.dataSources = {DataSource{}};
      // One bad cell, the 2 in the second row, rejects all the rows, even the good first one,
      // while the name and columns of the same table are still read.
      p.dataSources[0].tables = {DataTable{"T", {"c"}, {}}}; }}));
// clang-format on

TEST(ProductionRead, EmptyObjectGivesTheDefaultRecord) {
  ProductionState p;
  from_json(json::object(), p);
  EXPECT_EQ(p, ProductionState{});
}

TEST(ProductionRead, NonObjectChangesNothing) {
  for (const char* doc : {"null", "[]", "\"x\"", "3"}) {
    // Starts from prior() and not from a default production, so that a reset to defaults would be
    // noticed.
    ProductionState p = prior();
    from_json(json::parse(doc), p);
    EXPECT_EQ(p, prior()) << doc;
  }
}

TEST(ProductionRead, RecordDefaultsOfListElements) {
  const StreamDestination s;
  EXPECT_EQ(s.destination, "None");
  EXPECT_EQ(s.userAgent, "FMLE/3.0");
  EXPECT_TRUE(s.useStream1Quality);
  EXPECT_EQ(s.quality, "H264 720p 2.5mbps AAC 128kbps");
  EXPECT_EQ(s.application, "FFMPEG");
  EXPECT_TRUE(s.hwEncoder);
  const DataSource d;
  EXPECT_EQ(d.type, "Text");
  EXPECT_TRUE(d.loop);
  EXPECT_FALSE(d.autoNext);
  EXPECT_EQ(d.autoNextSeconds, 5.0);
  EXPECT_EQ(d.updateMs, 1000.0);
  EXPECT_EQ(d.selectedTable, 0);
  EXPECT_EQ(d.options, json::object());
  const FxSettings fx;
  EXPECT_EQ(fx.compressor.threshold, -10.0);
  EXPECT_EQ(fx.compressor.style, "Clean");
  EXPECT_EQ(fx.gate.threshold, -100.0);
  EXPECT_EQ(fx.gate.release, 150.0);
  EXPECT_TRUE(fx.plugins.empty());
}

// Members that only the running program sets.
void setRunTimeValues(ProductionState& p) {
  // The test below applies these values both to the production that is read over and to the
  // expected one, so a reader that cleared one of them would show as a difference.
  p.unsaved = true;
  p.transitionActive = true;
  p.transitionProgress = 0.4;
  p.fadeLevel = 0.7;
  p.outputStatus.recording = true;
  p.outputStatus.recordingError = "disk full";
  p.ui.removedInputs.emplace_back();
  p.overlays[0].startTime = 1234.0;
  p.audio.master.meterF1 = -6.0;
  p.audio.master.meterF2 = -7.0;
  p.audio.master.testTone = 2;
  p.audio.buses[3].testTone = 1;
  p.audio.headphonesTestTone = 3;
}

TEST(ProductionState, RunTimeMembersAreNeverWrittenOrRead) {
  ProductionState live = productionWithEveryList();
  setRunTimeValues(live);
  const json written = live;
  EXPECT_EQ(written, json(productionWithEveryList()));
  // The search looks for the name anywhere in the joined paths, so it covers every depth. It would
  // also match a longer key that contains one of these names.
  for (const char* key : {"unsaved", "transitionActive", "transitionProgress", "fadeLevel",
                          "outputStatus", "removedInputs", "renderFps", "droppedFrames", "meterF1",
                          "meterF2", "testTone", "headphonesTestTone", "startTime"})
    EXPECT_EQ(keyPaths(written).find(key), std::string::npos) << key;

  // Reading a document over a live production leaves its run-time members.
  ProductionState target = productionWithEveryList();
  setRunTimeValues(target);
  json doc = written;
  doc["tbar"] = 0.5;
  from_json(doc, target);
  ProductionState want = productionWithEveryList();
  // The mixer and ui records are read over their current values, so the meters, test tones and
  // removed inputs set here must still be there after the read.
  setRunTimeValues(want);
  want.tbar = 0.5;
  // The overlay list is rebuilt from the document, element defaults first.
  want.overlays[0].startTime = 0.0;
  EXPECT_EQ(target, want);
}

TEST(MixerState, BusEffectsKeysAndLetters) {
  EXPECT_EQ(busEffectsKey('A'), "bus:A");
  EXPECT_EQ(busEffectsKey('G'), "bus:G");
  EXPECT_EQ(kBusLetters, "ABCDEFG");
  MixerState m;
  ASSERT_NE(m.bus('C'), nullptr);
  // Comparing addresses shows that bus() hands out the element itself, so writing through the
  // pointer changes the mixer. An unknown letter gives a null pointer, which callers have to
  // check.
  EXPECT_EQ(m.bus('C'), &m.buses[2]);
  EXPECT_EQ(m.bus('H'), nullptr);
  EXPECT_EQ(m.bus('a'), nullptr);

  addAllEffects(m);
  const json j = m;
  std::set<std::string> fxKeys;
  for (auto it = j["fx"].begin(); it != j["fx"].end(); ++it) fxKeys.insert(it.key());
  EXPECT_EQ(fxKeys, (std::set<std::string>{"bus:A", "bus:B", "bus:C", "bus:D", "bus:E", "bus:F",
                                           "bus:G", "master"}));
  std::set<std::string> busKeys;
  for (auto it = j["buses"].begin(); it != j["buses"].end(); ++it) busKeys.insert(it.key());
  // The record holds the buses by index, but they are written as an object keyed by letter.
  EXPECT_EQ(busKeys, (std::set<std::string>{"A", "B", "C", "D", "E", "F", "G"}));
}

TEST(OutputStatus, FreshStatusReportsNothingRunning) {
  const OutputStatus s;
  EXPECT_EQ(s.streaming.size(), 5u);
  EXPECT_EQ(s.srt.size(), 8u);
  EXPECT_EQ(s.virtualCameras.size(), 4u);
  EXPECT_EQ(s.streamingDown.size(), 5u);
  EXPECT_EQ(s.srtConnected.size(), 8u);
  EXPECT_EQ(s.fullscreenOn.size(), 4u);
  // Comparing the exact text also pins the number forms: the start times are doubles and show 0.0,
  // while playListIndex is an integer and shows 0. virtualCameras does not appear, although the
  // status holds four.
  EXPECT_EQ(dumpJson(json(s), -1),
            R"({"encoderBehind":false,"external":false,"fullscreen":false,"fullscreenOn":[false,false,false,false],)"
            R"("ndiOff":false,"omtOff":false,"playList":false,"playListIndex":0,)"
            R"("recording":false,"recordingStart":0.0,)"
            R"("srt":[false,false,false,false,false,false,false,false],)"
            R"("srtConnected":[false,false,false,false,false,false,false,false],)"
            R"("streaming":[false,false,false,false,false],)"
            R"("streamingDown":[false,false,false,false,false],"streamingStart":0.0,)"
            R"("ziredAvazoz":false})");
}

TEST(OutputStatus, TheErrorIsWrittenOnlyWhenSetAndVirtualCamerasNever) {
  OutputStatus s;
  s.recordingStart = 1700000000000.0;
  OutputStatus withError = s;
  withError.recordingError = "disk full";
  withError.virtualCameras = {true, false, true, true, true};
  withError.streamingError[1] = "Connection refused";
  // Taken from the status without errors, so that the keys added below are the only differences
  // allowed.
  json expected = json(s);
  EXPECT_FALSE(expected.contains("recordingError"));
  EXPECT_FALSE(expected.contains("streamingError"));
  expected["recordingError"] = "disk full";
  // One failed stream writes the list for all five, with "" for the others, so that an index still
  // tells which stream it belongs to.
  expected["streamingError"] = {"", "Connection refused", "", "", ""};
  EXPECT_EQ(json(withError), expected);
  // The message counts streams from 1, so the error at index 1 is reported as "Stream 2". Streams
  // without an error are left out.
  EXPECT_EQ(streamFailures(withError), "Stream 2: Connection refused");
  EXPECT_EQ(json(s)["recordingStart"], 1700000000000.0);
}

}  // namespace
}  // namespace brv
