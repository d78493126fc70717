// One input as a JSON object: defaults, optionals and lenient reading.
#include <gtest/gtest.h>

#include <functional>

#include "state/input_state.h"

namespace brv {
namespace {

// Starts from a default record, so whatever the document lacks shows up as the default.
InputState readFreshInput(const json& j) {
  InputState r;
  from_json(j, r);
  return r;
}

// Goes through text and not just through a json value, so number formatting and UTF-8 handling are
// part of the round trip. A failed parse is reported here and the read still runs.
InputState roundTripInput(const InputState& r) {
  json j;
  EXPECT_TRUE(parseJson(dumpJson(json(r), 1), j));
  return readFreshInput(j);
}

// An input whose every optional member and optional record is present, with
// values away from the defaults throughout.
InputState everyOptional() {
  // Each call builds a new, equal record. Tests rely on this: they change one copy through a read,
  // edit another by hand into the expected result and compare the two.
  InputState r;
  r.key = "0f8fad5b-d9cb-469f-a165-70867728950e";
  r.number = 3;
  r.type = "Video";
  // The escapes are the UTF-8 bytes of an accented letter, so the round trip also covers text
  // outside ASCII.
  r.title = "Clip \xc3\xa9t\xc3\xa9";
  r.source.path = "/media/clip.mp4";
  r.source.files = std::vector<std::string>{"a.mp4", "b.mp4"};
  r.source.srt = SrtInputSettings{};
  r.source.params = json{{"x", 1}};
  r.state = "Running";
  r.position = 12.5;
  r.duration = 60.0;
  r.loop = true;
  r.rate = 0.5;
  r.markIn = 1.0;
  r.markOut = 50.0;
  r.selectedIndex = 2;
  r.category = 4;
  // Present but empty, which must stay distinct from absent when written and read.
  r.goShortcut = "";
  r.colourKey.keyFillInput = "fill";
  r.colourCorrection.lift = {0.1, 0.2, 0.3};
  r.effects.push_back(EffectState{"e1", "LUT", true, 0.7, "grade.cube", EffectCrop{}});
  r.positionMain.zoom = 2.0;
  // Two layers instead of the default ten, so a read that fell back to the default list would be
  // noticed.
  r.layers.resize(2);
  r.layers[0].input = "other";
  r.layers[1].input = "";
  r.triggers.push_back(InputTrigger{"OnTransitionIn", "Cut", "", 0.0, 100.0, "", 2, true});
  r.audio.volume = 80.0;
  r.audio.busVolume = {{"A", 50.0}};
  r.gt = TitleState{};
  r.gt->fields.push_back(TitleField{});
  r.gt->fields[0].colour = "#FF0000";
  r.gt->fields[0].fontSize = 24.0;
  r.gt->fields[0].underline = false;
  r.gt->fields[0].dataSource = DataSourceBinding{"ds", "t", "c", "1", "{0}"};
  r.gt->presets = {R"({"Name": "A"})"};
  r.list = ListState{};
  r.list->items.push_back(ListItem{"a.mp4", true, "A"});
  r.mix = MixState{};
  r.mix->preview = "p";
  r.mix->active = "";
  r.tallyNumber = 7;
  r.comPort = "/dev/ttyUSB0";
  r.ptz = PtzState{};
  r.ptz->address = "10.0.0.5";
  r.filters = std::vector<std::string>{"Deinterlacer"};
  r.frameDelay = 2.0;
  r.hasAudio = true;
  r.width = 1280;
  r.height = 720;
  r.fps = 25.0;
  r.error = "no signal";
  r.interlaced = true;
  r.audioSourceChannels = 6;
  r.virtualOf = "orig";
  // One default element and one changed element, so both kinds pass through the list.
  r.mixAuto = {MixAuto{}, MixAuto{true, false, true, false}};
  r.mask.shape = "Ellipse";
  r.mask.x = 0.3;
  r.userBlank = true;
  return r;
}

TEST(InputState, DefaultsOfTheConstructor) {
  const InputState r;
  EXPECT_EQ(r.number, 1);
  EXPECT_EQ(r.type, "Blank");
  EXPECT_EQ(r.state, "Paused");
  EXPECT_EQ(r.rate, 1.0);
  EXPECT_EQ(r.markIn, -1.0);
  EXPECT_EQ(r.markOut, -1.0);
  EXPECT_EQ(r.aspect, "Source");
  EXPECT_EQ(r.mouseClickAction, "Preview");
  EXPECT_EQ(r.goAction, "QuickPlay");
  EXPECT_TRUE(r.autoPlay);
  EXPECT_TRUE(r.autoPause);
  EXPECT_EQ(r.layers.size(), 10u);
  EXPECT_TRUE(r.hasVideo);
  EXPECT_EQ(r.width, 1920);
  EXPECT_EQ(r.height, 1080);
  EXPECT_EQ(r.audioSourceChannels, 2);
  // These nine optionals are the members whose keys the next test expects to be absent from a
  // default record.
  EXPECT_FALSE(r.goShortcut || r.gt || r.list || r.mix || r.tallyNumber || r.comPort || r.ptz ||
               r.filters || r.error);
}

TEST(InputState, DefaultWritesFortyFiveKeysAndReadsBack) {
  const json j = InputState{};
  // Plain members are written even when they hold defaults, which gives 45 keys. The nine empty
  // optionals are left out; with all of them present the count is 45 + 9 = 54, as the next test
  // expects. A new member changes one or both counts.
  EXPECT_EQ(j.size(), 45u);
  for (const char* absent :
       {"goShortcut", "gt", "list", "mix", "tallyNumber", "comPort", "ptz", "filters", "error"})
    EXPECT_FALSE(j.contains(absent)) << absent;
  // An empty list is still written, as [], unlike an empty optional.
  EXPECT_EQ(j["mixAuto"], json::array());
  EXPECT_EQ(j["layers"].size(), 10u);
  EXPECT_EQ(readFreshInput(j), InputState{});
}

TEST(InputState, EveryOptionalPresentRoundTrips) {
  const InputState r = everyOptional();
  const json j = r;
  EXPECT_EQ(j.size(), 54u);
  EXPECT_EQ(j["goShortcut"], "");
  // The kinds are checked separately because the JSON library treats 1 and 1.0 as equal. A
  // whole-valued double such as markIn must still be written as a floating-point number.
  EXPECT_EQ(j["number"].type(), json::value_t::number_integer);
  EXPECT_EQ(j["markIn"].type(), json::value_t::number_float);
  EXPECT_EQ(roundTripInput(r), r);
}

TEST(InputState, EmptyObjectKeepsPlainMembersAndEmptiesOptionals) {
  InputState r = everyOptional();
  from_json(json::object(), r);

  // Only the nine optionals are emptied. The source keeps its path, files and other members,
  // because its own key is missing from the document.
  InputState want = everyOptional();
  want.goShortcut.reset();
  want.gt.reset();
  want.list.reset();
  want.mix.reset();
  want.tallyNumber.reset();
  want.comPort.reset();
  want.ptz.reset();
  want.filters.reset();
  want.error.reset();
  EXPECT_EQ(r, want);
}

TEST(InputState, NonObjectChangesNothing) {
  // An array that holds an object is still not an object. Unlike {}, none of these documents
  // empties the optionals.
  for (const char* doc : {"null", "[]", "[{}]", "\"x\"", "1", "false"}) {
    InputState r = everyOptional();
    from_json(json::parse(doc), r);
    EXPECT_EQ(r, everyOptional()) << doc;
  }
}

TEST(InputState, ListsAreReplacedWholeOnlyByArrays) {
  InputState r;
  // The record starts with ten layers, so an empty array must really clear the list and not be
  // taken as nothing given.
  from_json(json::parse(R"({"layers": []})"), r);
  EXPECT_TRUE(r.layers.empty());

  r = everyOptional();
  // An object, a text and a number are all refused for a list, and the old elements stay.
  from_json(json::parse(R"({"effects": {}, "triggers": "x", "mixAuto": 3})"), r);
  EXPECT_EQ(r.effects, everyOptional().effects);
  EXPECT_EQ(r.triggers, everyOptional().triggers);
  EXPECT_EQ(r.mixAuto, everyOptional().mixAuto);

  // Arrays replace the old elements instead of merging with them. The 7 in mixAuto becomes a
  // default element, so the list still has two entries, and the single layer takes its enabled
  // flag from the defaults.
  from_json(json::parse(R"({"mixAuto": [{}, 7], "layers": [{"input": "k"}]})"), r);
  EXPECT_EQ(r.mixAuto, (std::vector<MixAuto>{MixAuto{}, MixAuto{}}));
  ASSERT_EQ(r.layers.size(), 1u);
  EXPECT_EQ(r.layers[0].input, "k");
  EXPECT_TRUE(r.layers[0].enabled);
}

TEST(InputState, OptionalRecordsAreRebuiltFromDefaults) {
  InputState r = everyOptional();
  // The old title had a field and a preset; giving only tickerSpeed must drop both. True and 5
  // give default records for list and ptz, while null removes mix.
  from_json(json::parse(R"({"gt": {"tickerSpeed": 5}, "list": true, "mix": null, "ptz": 5})"), r);
  ASSERT_TRUE(r.gt);
  TitleState wantTitle;
  wantTitle.tickerSpeed = 5.0;
  EXPECT_EQ(*r.gt, wantTitle);
  ASSERT_TRUE(r.list);
  EXPECT_EQ(*r.list, ListState{});
  EXPECT_FALSE(r.mix);
  ASSERT_TRUE(r.ptz);
  EXPECT_EQ(*r.ptz, PtzState{});

  // After null the title is absent, so the following 5 has to create a default record from
  // nothing.
  from_json(json::parse(R"({"gt": null})"), r);
  EXPECT_FALSE(r.gt);
  from_json(json::parse(R"({"gt": 5})"), r);
  ASSERT_TRUE(r.gt);
  EXPECT_EQ(*r.gt, TitleState{});
}

TEST(InputState, NestedRecordsAreReadOverCurrentValues) {
  InputState r;
  // These records are plain members, not optionals, so a partial object changes only the keys it
  // names. The mask keeps "Ellipse" while x becomes 0.25, and the number given for positionMain
  // leaves zoom at 2.
  r.mask.shape = "Ellipse";
  r.audio.volume = 40.0;
  r.positionMain.zoom = 2.0;
  from_json(json::parse(R"({"mask": {"x": 0.25}, "audio": {"muted": true}, "positionMain": 3})"),
            r);
  EXPECT_EQ(r.mask.shape, "Ellipse");
  EXPECT_EQ(r.mask.x, 0.25);
  EXPECT_EQ(r.audio.volume, 40.0);
  EXPECT_TRUE(r.audio.muted);
  EXPECT_EQ(r.positionMain.zoom, 2.0);

  // A source that is not an object leaves the input's source as it was.
  for (const char* doc : {R"({"source": []})", R"({"source": "clip.mp4"})"}) {
    // A new record for each document, so the result of one cannot hide a change made by the other.
    InputState withSource = everyOptional();
    from_json(json::parse(doc), withSource);
    EXPECT_EQ(withSource.source, everyOptional().source) << doc;
  }
}

// Scalar members by the lenient rules: each document is read over the
// everyOptional() record.
struct InputScalarCase {
  const char* doc;
  // Turns a copy of everyOptional() into the record the read should give.
  std::function<void(InputState&)> expect;
};

class InputStateScalars : public testing::TestWithParam<InputScalarCase> {};

TEST_P(InputStateScalars, ReadsLeniently) {
  const InputScalarCase& c = GetParam();
  // The document starts as the complete written form because a missing key would empty its
  // optional. With all keys present, only the key of the case can make a difference.
  json doc = json(everyOptional());
  doc.update(json::parse(c.doc));
  InputState got = everyOptional();
  from_json(doc, got);
  InputState want = everyOptional();
  c.expect(want);
  EXPECT_EQ(got, want) << c.doc;
}

// The expected result for a refused value on a plain member: 1e12 is out of range, so number stays
// 3. An optional is emptied instead: 4294967298 is 2^32 + 2, and tallyNumber must become absent,
// neither keeping 7 nor wrapping to 2.
void keep(InputState&) {}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Members, InputStateScalars, testing::Values(
    InputScalarCase{R"({"number": "3"})", keep},
    InputScalarCase{R"({"number": 9.7})", [](InputState& r) { r.number = 9; }},
    InputScalarCase{R"({"number": 1e12})", keep},
    InputScalarCase{R"({"markIn": -1.0})", [](InputState& r) { r.markIn = -1.0; }},
    InputScalarCase{R"({"loop": 0})", keep},
    InputScalarCase{R"({"title": null})", keep},
    InputScalarCase{R"({"goShortcut": ""})", [](InputState& r) { r.goShortcut = ""; }},
    InputScalarCase{R"({"goShortcut": 5})", [](InputState& r) { r.goShortcut.reset(); }},
    InputScalarCase{R"({"tallyNumber": 2.5})", [](InputState& r) { r.tallyNumber = 2; }},
    InputScalarCase{R"({"tallyNumber": "2"})", [](InputState& r) { r.tallyNumber.reset(); }},
    InputScalarCase{R"({"tallyNumber": 4294967298})", [](InputState& r) { r.tallyNumber.reset(); }},
    InputScalarCase{R"({"filters": ["a", 1]})", [](InputState& r) { r.filters.reset(); }},
    InputScalarCase{R"({"filters": []})", [](InputState& r) { r.filters = std::vector<std::string>{}; }},
    InputScalarCase{R"({"error": null})", [](InputState& r) { r.error.reset(); }},
    InputScalarCase{R"({"width": true})", [](InputState& r) { r.width = 1; }},
    InputScalarCase{R"({"fps": "25"})", keep}));
// clang-format on

TEST(InputState, PatchedThroughItsWrittenForm) {
  // A whole input is patched from outside by writing it, applying a JSON
  // merge patch and reading the result into a fresh record.
  json j = everyOptional();
  // A null in a merge patch deletes the key, so the read finds no "gt" and leaves it empty. The
  // nested audio object is merged, so only volume changes and busVolume survives.
  j.merge_patch(json::parse(R"({"title": "New", "gt": null, "audio": {"volume": 10}})"));
  // A fresh record is enough because the written form carries every plain member, and an optional
  // whose key is missing is meant to be empty.
  const InputState r = readFreshInput(j);
  InputState want = everyOptional();
  want.title = "New";
  want.gt.reset();
  want.audio.volume = 10.0;
  EXPECT_EQ(r, want);
}

}  // namespace
}  // namespace brv
