/*
 * Checks how an InputSource is written as JSON and how a JSON text is read over an existing one.
 * Most cases build a starting record, pass it with a text to readOver and compare the record that
 * comes back, so the start values show whether a member was replaced, unset or rebuilt. Unset
 * members are left out of the written text, so the writer and the reader have to agree on what
 * absence means. A full sample document drives the round trip and the key-by-key checks, while
 * short inline texts settle the edge cases.
 */
#include "state/input_source.h"

#include <gtest/gtest.h>

#include "record_json_util.h"

namespace brv {
namespace {

using test::expectNonObjectIgnored;
using test::jsonText;
using test::loadJsonData;
using test::readOver;
using test::toJson;

TEST(InputSourceJson, NothingSetIsWrittenAsAnEmptyObject) {
  EXPECT_EQ(jsonText(toJson(InputSource{})), "{}");
  EXPECT_EQ(readOver(InputSource{}, "{}"), InputSource{});
}

TEST(InputSourceJson, EveryMemberRoundTrips) {
  test::expectFullRoundTrip<InputSource>(loadJsonData("input_source_full.json"));
}

// Every member is assigned by a read: a key that is missing or null, or a
// value that does not convert, leaves the member unset.
TEST(InputSourceJson, MissingNullOrMistypedKeysUnsetMembers) {
  const json doc = loadJsonData("input_source_full.json");
  std::set<std::string> keys;
  // The keys come from the data file, so a key added there is checked here without a change to
  // this test.
  for (const auto& [key, value] : doc.items()) keys.insert(key);
  // Nested records become their defaults and "params" takes any value; both
  // are tested below.
  test::expectEachKeyLenient<InputSource>(doc, keys,
                                          {"srt", "browser", "call", "replay", "params"});
  expectNonObjectIgnored<InputSource>(doc);
}

// A set but empty path has to survive both directions. A writer that tested for empty text instead
// of presence would drop the key, and the next read would unset the member.
TEST(InputSourceJson, EmptyTextIsSetNotUnset) {
  InputSource s;
  s.path = "";
  const json written = toJson(s);
  EXPECT_EQ(jsonText(written), R"({"path":""})");
  EXPECT_EQ(readOver(InputSource{}, jsonText(written)).path, std::optional<std::string>(""));
}

struct ScalarCase {
  const char* text;
  // In these three members nullopt means that the read must leave the member unset.
  std::optional<bool> lowLatency;
  std::optional<int> audioChannelOffset;
  std::optional<double> buffer;
};

TEST(InputSourceJson, ScalarConversions) {
  // A flag takes only true or false, so 1 unsets it. An integer takes true as 1 and cuts 2.9 down
  // to 2, but refuses text. A double takes the whole number 300 and refuses true.
  const ScalarCase cases[] = {
      {R"({"lowLatency": 1})", std::nullopt, std::nullopt, std::nullopt},
      {R"({"lowLatency": false})", false, std::nullopt, std::nullopt},
      {R"({"audioChannelOffset": true})", std::nullopt, 1, std::nullopt},
      {R"({"audioChannelOffset": 2.9})", std::nullopt, 2, std::nullopt},
      {R"({"audioChannelOffset": "2"})", std::nullopt, std::nullopt, std::nullopt},
      {R"({"buffer": true})", std::nullopt, std::nullopt, std::nullopt},
      {R"({"buffer": 300})", std::nullopt, std::nullopt, 300.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // All three members start set, because with an empty start a read that did nothing would look
    // the same as one that unset them. Each text names one key, so the other two must end unset as
    // well.
    InputSource start;
    start.lowLatency = true;
    start.audioChannelOffset = 7;
    start.buffer = 50;
    const auto s = readOver(start, c.text);
    EXPECT_EQ(s.lowLatency, c.lowLatency);
    EXPECT_EQ(s.audioChannelOffset, c.audioChannelOffset);
    EXPECT_EQ(s.buffer, c.buffer);
  }
  // The double is written with its fraction, 300.0, so it stays a floating-point number in the
  // text, while the integer is written as plain 2.
  InputSource s;
  s.buffer = 300;
  s.audioChannelOffset = 2;
  EXPECT_EQ(jsonText(toJson(s)), R"({"audioChannelOffset":2,"buffer":300.0})");
}

TEST(InputSourceJson, FilesNeedAnArrayOfText) {
  InputSource start;
  // One element of the wrong kind refuses the whole list: ["/b.mp4", 3] yields neither "/b.mp4"
  // nor the old "/a.mp4". An empty array is a set value and is written back as [].
  start.files = std::vector<std::string>{"/a.mp4"};
  EXPECT_FALSE(readOver(start, R"({"files": ["/b.mp4", 3]})").files.has_value());
  EXPECT_FALSE(readOver(start, R"({"files": "/b.mp4"})").files.has_value());
  EXPECT_EQ(readOver(start, R"({"files": []})").files, std::vector<std::string>{});
  EXPECT_EQ(jsonText(toJson(readOver(start, R"({"files": []})"))), R"({"files":[]})");
}

TEST(InputSourceJson, ParamsTakeAnyValueButNull) {
  InputSource start;
  // The JSON value is kept as it is, whatever its kind. Only null unsets the member, so false must
  // come back as a value and not as absence.
  start.params = json{{"interval", 5}};
  EXPECT_FALSE(readOver(start, R"({"params": null})").params.has_value());
  EXPECT_EQ(readOver(start, R"({"params": [1, "a"]})").params, json::parse(R"([1, "a"])"));
  EXPECT_EQ(readOver(start, R"({"params": false})").params, json(false));
}

TEST(InputSourceJson, NestedRecordsAreRebuiltFromTheirDefaults) {
  // Port and latency start away from their defaults, so an old value that leaked into the rebuilt
  // record would fail the comparison.
  SrtInputSettings srt;
  srt.port = 7000;
  srt.latency = 80;
  InputSource start;
  start.srt = srt;

  // Each text gives a present record equal to the defaults. In the last one "9000" is text and
  // does not convert, so the port becomes 5000, neither 9000 nor the old 7000.
  for (const char* text :
       {R"({"srt": {}})", R"({"srt": 5})", R"({"srt": []})", R"({"srt": {"port": "9000"}})"}) {
    SCOPED_TRACE(text);
    const auto s = readOver(start, text);
    ASSERT_TRUE(s.srt.has_value());
    EXPECT_EQ(*s.srt, SrtInputSettings{});
  }
  // The defaults are spelled out because the loop compares against SrtInputSettings{}, which would
  // move along with a changed default.
  const SrtInputSettings d;
  EXPECT_EQ(d.hostname, "");
  EXPECT_EQ(d.port, 5000);
  EXPECT_EQ(d.latency, 200);
  EXPECT_EQ(d.decoderDelay, 0);
  EXPECT_EQ(d.keyLength, 32);
  EXPECT_EQ(d.audioTrack, "All");
  EXPECT_TRUE(d.hwDecoder);

  const auto browser = readOver(InputSource{}, R"({"browser": {"width": 1280}})").browser;
  ASSERT_TRUE(browser.has_value());
  EXPECT_EQ(browser->width, 1280);
  EXPECT_EQ(browser->height, 1080);
  EXPECT_EQ(browser->version, "V115");
  EXPECT_EQ(browser->css, "");
  EXPECT_FALSE(browser->disableGpu);
}

TEST(InputSourceJson, CallKeepsDefaultsOfKeysItLacks) {
  const auto call =
      readOver(InputSource{}, R"({"call": {"tab": "Connect to Call", "connectId": "1.2.3.4:5"}})")
          .call;
  ASSERT_TRUE(call.has_value());
  // The whole-record comparison shows that nothing but the two given keys differs from a default
  // CallSource. The literals after it fix the default values themselves.
  CallSource expected;
  expected.tab = "Connect to Call";
  expected.connectId = "1.2.3.4:5";
  EXPECT_EQ(*call, expected);
  EXPECT_EQ(call->audioSource, "Master");
  EXPECT_EQ(call->videoSource, "Output 1");
  EXPECT_EQ(call->bandwidth, "Default 720p 1200 Kbps");
  EXPECT_EQ(call->returnResolution, "1280x720");
  EXPECT_EQ(call->guestResolution, "1280x720");
  EXPECT_EQ(call->returnKbps, 1200);
  EXPECT_EQ(call->returnFps, 30);
  EXPECT_EQ(call->guestKbps, 1500);
  EXPECT_EQ(call->guestFps, 30);
}

// The top-level key check skips these records, so each one gets its own check from its section of
// the sample document.
TEST(InputSourceJson, NestedRecordKeysAreLenient) {
  const json doc = loadJsonData("input_source_full.json");
  test::expectEachKeyLenient<SrtInputSettings>(doc["srt"]);
  test::expectEachKeyLenient<BrowserInputSettings>(doc["browser"]);
  test::expectEachKeyLenient<CallSource>(doc["call"]);
}

TEST(InputSourceJson, ReplayIsRebuiltNotReadOver) {
  // Both members start changed. The read gives only the quality, so bufferSeconds must return to
  // the default 3600 instead of staying at 10.
  InputSource start;
  start.replay = ReplaySource{};
  start.replay->bufferSeconds = 10;
  start.replay->quality = "LQ";

  const auto s = readOver(start, R"({"replay": {"quality": "SQ"}})");
  ASSERT_TRUE(s.replay.has_value());
  EXPECT_EQ(s.replay->quality, "SQ");
  EXPECT_EQ(s.replay->bufferSeconds, 3600.0);

  const auto fromNumber = readOver(start, R"({"replay": 5})");
  ASSERT_TRUE(fromNumber.replay.has_value());
  EXPECT_EQ(*fromNumber.replay, ReplaySource{});

  // Null unsets the record, whereas the number 5 above still produced a present one with default
  // values.
  EXPECT_FALSE(readOver(start, R"({"replay": null})").replay.has_value());
}

}  // namespace
}  // namespace brv
