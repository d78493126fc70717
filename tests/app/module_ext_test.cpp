#include "app/module_ext.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "app/paths.h"
#include "app/store.h"
#include "state/json_map.h"
#include "support/test_support.h"

namespace {

using brv::json;

class ModuleExtTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dataDir_.isValid());
    brv::Paths::setDataDirOverride(dataDir_.path());
    auto& store = brv::Store::get();
    store.production = brv::ProductionState{};
    store.settings = brv::AppSettings{};
    store.setSettingsSaveDelayMs(50);
    QObject::connect(&store, &brv::Store::settingsChanged, &guard_, [this] { ++settingsUpdates_; });
  }
  void TearDown() override {
    // A settings update schedules a save of the settings file; let it land in
    // this test's folder before the folder goes away.
    if (settingsUpdates_ > 0) {
      auto& store = brv::Store::get();
      EXPECT_TRUE(brv::test::waitFor([&] {
        json doc;
        return brv::parseJson(brv::test::readFile(brv::Paths::settingsFile()).toStdString(), doc) &&
               doc.value("ext", json()) == store.settings.ext;
      }));
    }
    brv::Paths::setDataDirOverride({});
  }

  QTemporaryDir dataDir_;
  QObject guard_;
  int settingsUpdates_ = 0;
};

// Returns the document of `record` after writing it as text and reading the
// text back into a default record.
template <class R>
R roundTrip(const R& record) {
  json out = record;
  json in;
  EXPECT_TRUE(brv::parseJson(brv::dumpJson(out, 1), in));
  R back{};
  from_json(in, back);
  return back;
}

TEST_F(ModuleExtTest, UnsetKeysAndNonObjectExtReadAsNull) {
  auto& store = brv::Store::get();
  EXPECT_TRUE(brv::presetExt("rundown").is_null());
  EXPECT_TRUE(brv::settingsExt("macros").is_null());

  for (const json& ext : {json(nullptr), json::array({1, 2}), json("text")}) {
    store.production.ext = ext;
    store.settings.ext = ext;
    EXPECT_TRUE(brv::presetExt("rundown").is_null()) << ext.dump();
    EXPECT_TRUE(brv::settingsExt("macros").is_null()) << ext.dump();
  }
}

TEST_F(ModuleExtTest, PresetSetterReplacesTheWholeBlobAndLeavesOthers) {
  brv::setPresetExt("rundown", {{"items", {1, 2}}, {"current", 1}}, true);
  brv::setPresetExt("genlock", {{"source", "Ref"}}, true);
  brv::setPresetExt("rundown", {{"current", 2}}, true);

  EXPECT_EQ(brv::presetExt("rundown"), (json{{"current", 2}}));
  EXPECT_EQ(brv::presetExt("genlock"), (json{{"source", "Ref"}}));

  // The getter hands out a copy.
  auto blob = brv::presetExt("genlock");
  blob["source"] = "Changed";
  EXPECT_EQ(brv::presetExt("genlock")["source"], "Ref");
}

TEST_F(ModuleExtTest, NonObjectExtBecomesObjectWithOnlyTheNewKey) {
  auto& store = brv::Store::get();
  store.production.ext = json::array({json{{"rundown", 1}}});
  store.settings.ext = nullptr;
  brv::setPresetExt("layouts", json::array({"a"}), false);
  brv::setSettingsExt("palette", {{"recent", json::array()}});
  EXPECT_EQ(store.production.ext, (json{{"layouts", json::array({"a"})}}));
  EXPECT_EQ(store.settings.ext, (json{{"palette", {{"recent", json::array()}}}}));
}

TEST_F(ModuleExtTest, PresetSetterMarksUnsavedOnlyWhenAsked) {
  auto& store = brv::Store::get();
  int changed = 0;
  QObject guard;
  QObject::connect(&store, &brv::Store::changed, &guard, [&] { ++changed; });
  const auto revision = store.editRevision();

  brv::setPresetExt("scoreOcr", 1, false);
  EXPECT_FALSE(store.production.unsaved);
  EXPECT_EQ(store.editRevision(), revision);

  brv::setPresetExt("scoreOcr", 2, true);
  EXPECT_TRUE(store.production.unsaved);
  EXPECT_GT(store.editRevision(), revision);

  // Announced on the next event-loop turn, once for both updates.
  EXPECT_EQ(changed, 0);
  ASSERT_TRUE(brv::test::waitFor([&] { return changed > 0; }));
  brv::test::processPending();
  EXPECT_EQ(changed, 1);
}

TEST_F(ModuleExtTest, TheStampTellsAnotherValueOfABlobFromTheOneWritten) {
  auto& store = brv::Store::get();
  const auto stamp = [] { return brv::presetExtStamp("rundown"); };
  brv::setPresetExt("rundown", {{"a", 1}}, false);
  const brv::ExtStamp first = stamp();
  EXPECT_NE(first.members, nullptr);
  // Other keys, however written, leave it.
  brv::setPresetExt("genlock", 1, false);
  store.update([](brv::ProductionState& p) { p.ext["layouts"] = json::array(); }, false);
  EXPECT_EQ(stamp(), first);

  // A change in place counts as a write, in the same storage.
  brv::editPresetExt(
      "rundown", [](json& blob) { blob["a"] = 2; }, true);
  EXPECT_EQ(brv::presetExt("rundown"), (json{{"a", 2}}));
  EXPECT_TRUE(store.production.unsaved);
  const brv::ExtStamp edited = stamp();
  EXPECT_NE(edited, first);
  EXPECT_EQ(edited.members, first.members);

  // An equal value from the setter, a new one put by a change function, a
  // new production: each is another value.
  brv::setPresetExt("rundown", brv::presetExt("rundown"), false);
  const brv::ExtStamp rewritten = stamp();
  EXPECT_NE(rewritten, edited);
  store.update([](brv::ProductionState& p) { p.ext["rundown"] = json{{"a", 2}}; }, false);
  EXPECT_NE(stamp(), rewritten);
  EXPECT_EQ(stamp().writes, rewritten.writes);
  store.production = brv::ProductionState{};
  EXPECT_EQ(stamp().members, nullptr);

  // Editing a blob that is not there starts from null in an object.
  store.production.ext = json::array();
  brv::editPresetExt(
      "rundown",
      [](json& blob) {
        EXPECT_TRUE(blob.is_null());
        blob = 3;
      },
      false);
  EXPECT_EQ(store.production.ext, (json{{"rundown", 3}}));
  brv::test::processPending();
}

TEST_F(ModuleExtTest, SettingsSetterAnnouncesBeforeReturning) {
  auto& store = brv::Store::get();
  int settingsChanged = 0;
  QObject guard;
  QObject::connect(&store, &brv::Store::settingsChanged, &guard, [&] { ++settingsChanged; });
  brv::setSettingsExt("asrun", {{"enabled", true}});
  EXPECT_EQ(settingsChanged, 1);
  brv::setSettingsExt("asrun", {{"folder", "/tmp"}});
  EXPECT_EQ(brv::settingsExt("asrun"), (json{{"folder", "/tmp"}}));
}

TEST_F(ModuleExtTest, BlobsSurviveWritingAndReadingTheDocuments) {
  const json rundown{{"items", json::array({{{"title", "Opening"}, {"seconds", 12.5}}})},
                     {"current", 0}};
  const json macros = json::array({{{"name", "Intro"}, {"steps", json::array({"Cut"})}}});
  brv::setPresetExt("rundown", rundown, true);
  brv::setPresetExt("ducking", false, true);
  brv::setSettingsExt("macros", macros);
  brv::setSettingsExt("studioClock", "24h");

  auto& store = brv::Store::get();
  store.production = roundTrip(store.production);
  store.settings = roundTrip(store.settings);

  EXPECT_EQ(brv::presetExt("rundown"), rundown);
  EXPECT_EQ(brv::presetExt("ducking"), false);
  EXPECT_EQ(brv::settingsExt("macros"), macros);
  EXPECT_EQ(brv::settingsExt("studioClock"), "24h");
  EXPECT_TRUE(brv::presetExt("macros").is_null());
}

TEST_F(ModuleExtTest, SettingsFileHoldsTheLastOfQuickChanges) {
  const QString file = brv::Paths::settingsFile();
  brv::setSettingsExt("loudness", {{"target", -23}});
  brv::setSettingsExt("loudness", {{"target", -16}});
  EXPECT_FALSE(QFileInfo::exists(file));

  ASSERT_TRUE(brv::test::waitFor([&] { return QFileInfo::exists(file); }));
  json doc;
  ASSERT_TRUE(brv::parseJson(brv::test::readFile(file).toStdString(), doc));
  EXPECT_EQ(doc["ext"]["loudness"], (json{{"target", -16}}));
}

}  // namespace
