/*
 * Checks how replay sources, with their events, transitions and fly settings, are written to JSON
 * and read back. Complete documents come from data files and pass through the shared helpers for
 * defaults, round trips and lenient reading; the later tests read short inline texts over a chosen
 * start record. Two outcomes recur: a member given an unusable type stays as it was, while an
 * accepted list replaces the old one, with elements built from their own defaults. The start
 * record therefore decides what a refused value looks like in the result.
 */
#include "state/replay_source.h"

#include <gtest/gtest.h>

#include "record_json_util.h"
#include "state/vocab/frame_rate.h"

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

TEST(ReplaySourceJson, DefaultsWriteEveryKey) {
  json expected = loadJsonData("replay_source_defaults.json");
  // The default frame rate comes from a function, so the expected value is taken from there and
  // replaces whatever the data file holds under this key.
  expected["frameRate"] = defaultFrameRate();
  expectDefaultWritten<ReplaySource>(expected);
  expectDefaultWritten<ReplayTransition>(expected["inTransition"]);
  expectDefaultWritten<FlySettings>(expected["fly"]);

  // The fly camera list of a default source is empty, so the element defaults need a document of
  // their own.
  const json nested = loadJsonData("replay_source_event_defaults.json");
  expectDefaultWritten<ReplayEvent>(nested["event"]);
  expectDefaultWritten<FlyCamera>(nested["flyCamera"]);
  expectDefaultWritten<FlyPreset>(nested["flyPreset"]);
}

TEST(ReplaySourceJson, EveryMemberRoundTrips) {
  const json doc = loadJsonData("replay_source_full.json");
  expectFullRoundTrip<ReplaySource>(doc);
  // The document is const, so operator[] cannot add what is absent: the data file must hold at
  // least one event, one fly camera and one fly preset.
  expectFullRoundTrip<ReplayEvent>(doc["events"][0]);
  expectFullRoundTrip<ReplayTransition>(doc["inTransition"]);
  expectFullRoundTrip<FlySettings>(doc["fly"]);
  expectFullRoundTrip<FlyCamera>(doc["fly"]["cameras"][0]);
  expectFullRoundTrip<FlyPreset>(doc["fly"]["presets"][0]);
}

TEST(ReplaySourceJson, MissingNullAndMistypedKeysKeepMembers) {
  const json doc = loadJsonData("replay_source_full.json");
  // No optional keys are passed, so even a null must leave the member at its value from the full
  // document.
  expectEachKeyLenient<ReplaySource>(doc);
  expectEachKeyLenient<ReplayEvent>(doc["events"][0]);
  expectEachKeyLenient<ReplayTransition>(doc["inTransition"]);
  expectEachKeyLenient<FlySettings>(doc["fly"]);
  expectEachKeyLenient<FlyCamera>(doc["fly"]["cameras"][0]);
  expectEachKeyLenient<FlyPreset>(doc["fly"]["presets"][0]);

  expectNonObjectIgnored<ReplaySource>(doc);
  expectNonObjectIgnored<ReplayEvent>(doc["events"][0]);
  expectNonObjectIgnored<FlyCamera>(doc["fly"]["cameras"][0]);
}

// A slot that is null or not a string becomes nullopt and is written back as null, so the 5 comes
// out as null. Empty text stays a value of its own.
TEST(ReplaySourceJson, CameraSlotsKeepEmptyTextApartFromNothing) {
  const auto r = readOver(ReplaySource{}, R"({"cameras": ["k-1", null, 5, ""]})");
  const std::vector<std::optional<std::string>> expected{"k-1", std::nullopt, std::nullopt, ""};
  EXPECT_EQ(r.cameras, expected);
  EXPECT_EQ(jsonText(toJson(r)["cameras"]), R"(["k-1",null,null,""])");

  ReplaySource start;
  start.cameras = {"k-2"};
  // Text in place of the array keeps the old slots, while an empty array is a valid list and
  // clears them.
  EXPECT_EQ(readOver(start, R"({"cameras": "k-3"})").cameras, start.cameras);
  EXPECT_EQ(readOver(start, R"({"cameras": []})").cameras,
            std::vector<std::optional<std::string>>{});
}

// The three old events give way to two new ones. The element 7 is no object, yet it still takes a
// place in the list as a default event, and its id is 0 because nothing carries over from the old
// events.
TEST(ReplaySourceJson, EventListIsRebuiltFromElementDefaults) {
  ReplaySource start;
  start.events.resize(3);
  start.events[0].id = 9;
  const auto r = readOver(start, R"({"events": [{"id": 4, "text": "Save"}, 7]})");
  ASSERT_EQ(r.events.size(), 2u);
  EXPECT_EQ(r.events[0].id, 4);
  EXPECT_EQ(r.events[0].camera, 1);
  EXPECT_EQ(r.events[0].text, "Save");
  EXPECT_EQ(r.events[1], ReplayEvent{});
  EXPECT_EQ(r.events[1].id, 0);
  EXPECT_EQ(r.events[1].camera, 1);
  EXPECT_EQ(r.events[1].speed, -1.0);
  EXPECT_EQ(r.events[1].text, "");
  EXPECT_EQ(readOver(start, R"({"events": {}})").events, start.events);
}

// The JSON to read over a default event, and the camera list expected afterwards.
struct IntListCase {
  const char* text;
  std::vector<int> cameras;
};

// Booleans count as numbers and fractions are cut towards zero, so 1.9 gives 1 and -2.5 gives -2.
// One string or null refuses the whole list, which then stays empty as in the default event.
TEST(ReplaySourceJson, IntegerListsConvertEveryElementOrNone) {
  const IntListCase cases[] = {
      {R"({"cameras": [1, true, 3]})", {1, 1, 3}},
      {R"({"cameras": [1.9, -2.5]})", {1, -2}},
      {R"({"cameras": [1, "2"]})", {}},
      {R"({"cameras": [1, null]})", {}},
      {R"({"cameras": 1})", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(readOver(ReplayEvent{}, c.text).cameras, c.cameras);
  }
}

// The JSON to read and the expected element count; 2 is the length of the start value, so it means
// the list was refused.
struct KCase {
  const char* text;
  size_t size;
};

// Unlike in the integer lists, true is not accepted as a number here. The length is not checked on
// reading: eight numbers are taken just as nine are.
TEST(ReplaySourceJson, CalibrationMatrixIsReadWhenEveryElementIsANumber) {
  const std::vector<double> before{1, 2};
  const KCase cases[] = {
      {R"({"K": [1, 0, 2, 0, 1, 3, 0, 0, 1]})", 9},
      {R"({"K": [1, 0, 2, 0, 1, 3, 0, 0]})", 8},
      {R"({"K": [1, 0, true]})", 2},
      {R"({"K": "1"})", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    FlyCamera start;
    start.K = before;
    const auto cam = readOver(start, c.text);
    EXPECT_EQ(cam.K.size(), c.size);
  }
}

// Text in place of a transition object leaves both of its members alone, and an object with just a
// duration keeps the type "Fade".
TEST(ReplaySourceJson, TransitionsAndFlyAreReadOverCurrentValues) {
  const auto wipe = readOver(ReplaySource{}, R"({"inTransition": "Wipe"})");
  EXPECT_EQ(wipe.inTransition, (ReplayTransition{"Fade", 500.0}));

  const auto shorter = readOver(ReplaySource{}, R"({"inTransition": {"duration": 250}})");
  EXPECT_EQ(shorter.inTransition, (ReplayTransition{"Fade", 250.0}));
  EXPECT_EQ(shorter.outTransition, (ReplayTransition{"Fade", 500.0}));

  // Filled lists in the start record show that reading one key of the nested object does not reset
  // its neighbours.
  ReplaySource start;
  start.fly.cameras.resize(2);
  start.fly.presets.resize(1);
  const auto court = readOver(start, R"({"fly": {"court": "Handball"}})");
  EXPECT_EQ(court.fly.court, "Handball");
  EXPECT_EQ(court.fly.cameras, start.fly.cameras);
  EXPECT_EQ(court.fly.presets, start.fly.presets);
  EXPECT_TRUE(readOver(ReplaySource{}, R"({"fly": {"court": "Handball"}})").fly.cameras.empty());
}

// The camera element 0 is not an object, so it yields a default camera instead of being dropped.
TEST(ReplaySourceJson, FlyListsStartFromElementDefaults) {
  const auto fly =
      readOver(FlySettings{}, R"({"cameras": [{"camera": 3}, 0], "presets": [{"name": "A"}]})");
  ASSERT_EQ(fly.cameras.size(), 2u);
  EXPECT_EQ(fly.cameras[0].camera, 3);
  EXPECT_EQ(fly.cameras[0].mode, "Fixed");
  EXPECT_EQ(fly.cameras[0].error, -1.0);
  EXPECT_EQ(fly.cameras[1], FlyCamera{});
  ASSERT_EQ(fly.presets.size(), 1u);
  FlyPreset expected;
  expected.name = "A";
  EXPECT_EQ(fly.presets[0], expected);
}

}  // namespace
}  // namespace brv
