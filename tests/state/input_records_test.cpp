/*
 * Checks how the records that belong to an input, such as titles, lists, mixes, masks and camera
 * control, are written to JSON and read back. Shared helpers first cover each key with samples
 * from two data documents. The other tests then pin down where reading starts: optional records
 * and list elements are made anew from their defaults, whereas the countdown and the mask are read
 * over their current values. Each of those tests begins with non-default contents or a short text,
 * so that the two ways can be told apart.
 */
#include "state/input_records.h"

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

// Reads `value` under `key` the way an input reads its optional records.
template <class R>
std::optional<R> readOptional(const char* key, const char* value, std::optional<R> start = {}) {
  // The braces around a text and a value make nlohmann build an object with one key, not an array.
  // The start value is a copy, so the caller's record stays as it was.
  jsonGet(json{{key, json::parse(value)}}, key, start);
  return start;
}

TEST(InputRecordsJson, DefaultsWriteEveryKey) {
  const json doc = loadJsonData("input_records_defaults.json");
  expectDefaultWritten<TitleState>(doc["title"]);
  expectDefaultWritten<Countdown>(doc["title"]["countdown"]);
  expectDefaultWritten<TitleField>(doc["field"]);
  expectDefaultWritten<DataSourceBinding>(doc["binding"]);
  expectDefaultWritten<ListState>(doc["list"]);
  expectDefaultWritten<ListItem>(doc["item"]);
  expectDefaultWritten<MixState>(doc["mix"]);
  expectDefaultWritten<PtzState>(doc["ptz"]);
  expectDefaultWritten<MixAuto>(doc["mixAuto"]);
  expectDefaultWritten<MaskState>(doc["mask"]);
}

// Nested samples come from inside the title and list objects, so the data file needs two fields,
// the first with a data source, and at least one list item.
TEST(InputRecordsJson, EveryMemberRoundTrips) {
  const json doc = loadJsonData("input_records_full.json");
  const json& title = doc["title"];
  expectFullRoundTrip<TitleState>(title);
  expectFullRoundTrip<TitleField>(title["fields"][0]);
  expectFullRoundTrip<TitleField>(title["fields"][1]);
  expectFullRoundTrip<DataSourceBinding>(title["fields"][0]["dataSource"]);
  expectFullRoundTrip<Countdown>(title["countdown"]);
  expectFullRoundTrip<ListState>(doc["list"]);
  expectFullRoundTrip<ListItem>(doc["list"]["items"][0]);
  expectFullRoundTrip<MixState>(doc["mix"]);
  expectFullRoundTrip<PtzState>(doc["ptz"]);
  expectFullRoundTrip<MixAuto>(doc["mixAuto"]);
  expectFullRoundTrip<MaskState>(doc["mask"]);
}

TEST(InputRecordsJson, MissingNullAndMistypedKeysKeepMembers) {
  const json doc = loadJsonData("input_records_full.json");
  const json& title = doc["title"];
  expectEachKeyLenient<TitleState>(title);
  // "dataSource" is a special case twice over: it is not written while unset, and a mistyped value
  // gives an empty binding instead of keeping the old one.
  expectEachKeyLenient<TitleField>(title["fields"][0],
                                   {"colour", "font", "fontSize", "fontWeight", "fontStyle",
                                    "underline", "strikethrough", "lineSpacing", "dataSource"},
                                   {"dataSource"});
  expectEachKeyLenient<DataSourceBinding>(title["fields"][0]["dataSource"]);
  expectEachKeyLenient<Countdown>(title["countdown"]);
  expectEachKeyLenient<ListState>(doc["list"]);
  expectEachKeyLenient<ListItem>(doc["list"]["items"][0], {"title"});
  expectEachKeyLenient<MixState>(doc["mix"], {"preview", "active"});
  expectEachKeyLenient<PtzState>(doc["ptz"]);
  expectEachKeyLenient<MixAuto>(doc["mixAuto"]);
  expectEachKeyLenient<MaskState>(doc["mask"]);

  expectNonObjectIgnored<TitleState>(title);
  expectNonObjectIgnored<ListState>(doc["list"]);
  expectNonObjectIgnored<MaskState>(doc["mask"]);
}

TEST(InputRecordsJson, OptionalRecordsAreRebuiltFromTheirDefaults) {
  // The speed of 9 and the two fields must both vanish, which shows that "{}" starts a new record
  // and does not read over the old one.
  TitleState oldTitle;
  oldTitle.tickerSpeed = 9;
  oldTitle.fields.resize(2);
  const auto gt = readOptional<TitleState>("gt", "{}", oldTitle);
  ASSERT_TRUE(gt.has_value());
  EXPECT_EQ(*gt, TitleState{});
  EXPECT_EQ(gt->tickerSpeed, 3.0);
  EXPECT_TRUE(gt->fields.empty());
  EXPECT_EQ(gt->countdown.format, "mm:ss");
  EXPECT_EQ(gt->countdown.warnColour, "#FFB300");
  EXPECT_EQ(gt->countdown.blinkColour, "#FF3B30");
  EXPECT_EQ(gt->countdown.atZero, "Stop at Zero");
  // Null removes an optional record, whereas for an ordinary key it leaves the member unchanged.
  EXPECT_FALSE(readOptional<TitleState>("gt", "null", oldTitle).has_value());

  // Any value other than null creates the record; one that is not an object gives just the
  // defaults.
  const auto list = readOptional<ListState>("list", "true");
  ASSERT_TRUE(list.has_value());
  EXPECT_TRUE(list->items.empty());
  EXPECT_TRUE(list->autoPlayNext);

  const auto mix = readOptional<MixState>("mix", R"({"duration": 250})");
  ASSERT_TRUE(mix.has_value());
  EXPECT_EQ(mix->transition, "Fade");
  EXPECT_EQ(mix->duration, 250.0);
  EXPECT_TRUE(mix->controls);
  // The two input references are unset here, and unset ones are left out of the document, not
  // written as null or empty text.
  const json written = toJson(*mix);
  EXPECT_FALSE(written.contains("preview"));
  EXPECT_FALSE(written.contains("active"));

  const auto ptz = readOptional<PtzState>("ptz", R"({"speed": 0.8})");
  ASSERT_TRUE(ptz.has_value());
  // Comparing the whole record shows that reading "speed" touched no other member.
  PtzState expectedPtz;
  expectedPtz.speed = 0.8;
  EXPECT_EQ(*ptz, expectedPtz);
  EXPECT_EQ(ptz->deviceType, "None");
  EXPECT_EQ(ptz->address, "");
  EXPECT_FALSE(ptz->tally);
  EXPECT_EQ(ptz->preset, -1);
}

TEST(InputRecordsJson, FieldsStartFromElementDefaults) {
  TitleState start;
  // Three fields at the start and two in the text: the result has two, so the list is replaced and
  // not filled up in place.
  start.fields.resize(3);
  const auto t = readOver(start, R"({"fields": [{"name": "Name", "value": "Ann"}, 4]})");
  ASSERT_EQ(t.fields.size(), 2u);
  EXPECT_EQ(t.fields[0].type, "Text");
  EXPECT_TRUE(t.fields[0].visible);
  EXPECT_EQ(t.fields[0].value, "Ann");
  // The 4 is not an object, yet it keeps its place in the list as a default field.
  EXPECT_EQ(t.fields[1], TitleField{});
  EXPECT_FALSE(toJson(t.fields[0]).contains("dataSource"));
  // An object in place of the list is ignored and the three old fields stay.
  EXPECT_EQ(readOver(start, R"({"fields": {}})").fields, start.fields);
}

// The value is the JSON under "dataSource"; expected is nullopt where no binding may remain.
struct BindingCase {
  const char* value;
  std::optional<DataSourceBinding> expected;
};

// A binding is made anew from five empty texts whenever the key holds a
// value; it is never read over the previous binding.
TEST(InputRecordsJson, DataSourceBindingIsRebuiltOrAbsent) {
  const BindingCase cases[] = {
      {"null", std::nullopt},
      {"5", DataSourceBinding{}},
      {R"({"id": "ds-2"})", DataSourceBinding{"ds-2", "", "", "", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    TitleField start;
    // All five texts are filled, so anything carried over into the new binding would show in the
    // comparison.
    start.dataSource = DataSourceBinding{"ds-1", "Players", "Name", "2", "{0}!"};
    json doc = json::object();
    doc["dataSource"] = json::parse(c.value);
    EXPECT_EQ(readOver(start, jsonText(doc)).dataSource, c.expected);
  }
  // A missing key removes the binding just as null does, so this member does not follow the rule
  // that an absent key keeps the old value.
  TitleField start;
  start.dataSource = DataSourceBinding{};
  EXPECT_FALSE(readOver(start, "{}").dataSource.has_value());
}

// The presets are texts that happen to hold JSON, and they are kept as text. The number 2 rejects
// the whole list, its good first element included, while an empty list is valid and clears the
// presets.
TEST(InputRecordsJson, PresetsNeedEveryElementToBeText) {
  TitleState start;
  start.presets = {"{}"};
  EXPECT_EQ(readOver(start, R"({"presets": ["{\"A\":\"1\"}", 2]})").presets, start.presets);
  EXPECT_EQ(readOver(start, R"({"presets": ["{\"A\":\"1\"}"]})").presets,
            std::vector<std::string>{"{\"A\":\"1\"}"});
  EXPECT_TRUE(readOver(start, R"({"presets": []})").presets.empty());
}

TEST(InputRecordsJson, CountdownAndMaskAreReadOverCurrentValues) {
  TitleState title;
  title.countdown.format = "HH:mm:ss";
  title.countdown.warnSeconds = 30;
  // Only the duration changes; the format and the 30 seconds set above stay, as the countdown is a
  // plain member and not an optional one.
  const auto t = readOver(title, R"({"countdown": {"duration": 90}})");
  EXPECT_EQ(t.countdown.duration, 90.0);
  EXPECT_EQ(t.countdown.format, "HH:mm:ss");
  EXPECT_EQ(t.countdown.warnSeconds, 30.0);
  // A text in place of the object is ignored, even one that looks like a time.
  EXPECT_EQ(readOver(title, R"({"countdown": "00:01:30"})").countdown, title.countdown);

  MaskState mask;
  mask.x = 0.3;
  const auto m = readOver(mask, R"({"shape": "Hexagon"})");
  EXPECT_EQ(m.shape, "Hexagon");
  EXPECT_EQ(m.x, 0.3);
}

TEST(InputRecordsJson, MixAutoElementsStartFromTheirDefaults) {
  // Five filled elements go in and two come out, so neither the old length nor the old flags may
  // survive.
  std::vector<MixAuto> list(5, MixAuto{true, false, true, false});
  jsonGet(json::parse(R"({"mixAuto": [{}, 7]})"), "mixAuto", list);
  ASSERT_EQ(list.size(), 2u);
  // Both elements must be alike: the empty object names no flag, and the 7 is not an object, so
  // each ends as the default.
  for (const auto& e : list) {
    EXPECT_FALSE(e.audio);
    EXPECT_TRUE(e.play);
    EXPECT_FALSE(e.restart);
    EXPECT_TRUE(e.pause);
  }
  const std::vector<MixAuto> before = list;
  // A value that is not a list leaves the elements as they are.
  jsonGet(json::parse(R"({"mixAuto": true})"), "mixAuto", list);
  EXPECT_EQ(list, before);
}

// An item without an "enabled" key is on, so a document that gives only paths yields a list whose
// items are all enabled.
TEST(InputRecordsJson, ListItemsStartEnabled) {
  const auto l = readOver(ListState{}, R"({"items": [{"path": "/a.mp4"}, "x"]})");
  ASSERT_EQ(l.items.size(), 2u);
  EXPECT_EQ(l.items[0], (ListItem{"/a.mp4", true, std::nullopt}));
  EXPECT_EQ(l.items[1], ListItem{});
  // An unset title is left out when the item is written.
  EXPECT_FALSE(toJson(l.items[0]).contains("title"));
}

}  // namespace
}  // namespace brv
