#include "app/module_ext.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <functional>
#include <vector>

#include "app/paths.h"
#include "app/remote_import.h"
#include "app/store.h"
#include "state/held_bytes.h"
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

// Every way the program writes a blob of the production moves the stamp of
// its key, and only of its key; every whole production installed moves
// every stamp; nothing that only reads the production, nor an input edit,
// moves one. So an equal stamp always holds the blob that was read.
TEST_F(ModuleExtTest, EveryWriteOfABlobMovesItsStampAndNothingElseDoes) {
  auto& store = brv::Store::get();
  using brv::ProductionState;
  struct Case {
    const char* what;
    std::function<void()> act;
    bool movesRundown, movesNotes;
  };
  const auto rows = [] {
    json segments = json::array();
    for (int i = 0; i < 3; ++i) segments.push_back({{"name", "row " + std::to_string(i)}});
    return json{{"segments", segments}};
  };
  const std::vector<Case> cases = {
      {"the setter",
       [] {
         brv::setPresetExt("rundown", json{{"a", 1}}, true);
       },
       true, false},
      {"the setter, moving in",
       [] {
         json blob{{"a", 1}};
         brv::setPresetExt("notes", std::move(blob), false);
       },
       false, true},
      {"the setter, an equal value",
       [] { brv::setPresetExt("notes", brv::presetExt("notes"), false); }, false, true},
      {"a change in place",
       [] {
         brv::editPresetExt(
             "rundown", [](json& b) { b["segments"][1]["name"] = "x"; }, true);
       },
       true, false},
      {"a change in place that changes nothing",
       [] {
         brv::editPresetExt(
             "notes", [](json&) {}, true);
       },
       false, true},
      {"a change function writing where it lies",
       [&store] {
         store.update([](ProductionState& p) { p.ext.write("rundown")["segments"][0] = 1; }, true);
       },
       true, false},
      {"a change function erasing",
       [&store] { store.update([](ProductionState& p) { p.ext.erase("notes"); }, true); }, false,
       true},
      {"a change function replacing every blob",
       [&store] { store.update([](ProductionState& p) { p.ext = json::object(); }, true); }, true,
       true},
      {"a change function installing another production",
       [&store, rows] {
         ProductionState other;
         other.ext.set("rundown", rows());
         other.ext.set("notes", "n");
         store.update([&](ProductionState& p) { p = other; }, true);
       },
       true, true},
      {"a new production", [&store] { store.production = ProductionState{}; }, true, true},
      {"a remote caller's items marked",
       [&store] {
         brv::markBlobItems(store.production, "rundown", "segments", brv::CallOrigin::Tcp);
       },
       true, false},
      {"read",
       [] {
         (void)brv::presetExt("rundown");
         (void)brv::presetExtRef("notes").dump();
       },
       false, false},
      {"an input edited",
       [&store] {
         store.updateInput(
             "in", [](brv::InputState& in) { in.title = "renamed"; }, true);
       },
       false, false},
      {"the production copied, the copy written",
       [&store] {
         ProductionState copy = store.production;
         copy.ext.set("rundown", 1);
       },
       false, false},
      {"the production's size counted", [&store] { (void)brv::heldBytes(store.production); }, false,
       false},
  };
  for (const Case& c : cases) {
    store.production = ProductionState{};
    brv::InputState in;
    in.key = "in";
    store.production.inputs.push_back(in);
    brv::setPresetExt("rundown", rows(), false);
    brv::setPresetExt("notes", json{{"text", "as written"}}, false);
    const brv::ExtStamp rundown = brv::presetExtStamp("rundown"),
                        notes = brv::presetExtStamp("notes");
    const json rundownBefore = brv::presetExt("rundown"), notesBefore = brv::presetExt("notes");
    c.act();
    EXPECT_EQ(brv::presetExtStamp("rundown") != rundown, c.movesRundown) << c.what;
    EXPECT_EQ(brv::presetExtStamp("notes") != notes, c.movesNotes) << c.what;
    if (!c.movesRundown) {
      EXPECT_EQ(brv::presetExt("rundown"), rundownBefore) << c.what;
    }
    if (!c.movesNotes) {
      EXPECT_EQ(brv::presetExt("notes"), notesBefore) << c.what;
    }
  }

  // Marking items already marked writes nothing.
  brv::markBlobItems(store.production, "rundown", "segments", brv::CallOrigin::Tcp);
  const brv::ExtStamp marked = brv::presetExtStamp("rundown");
  brv::markBlobItems(store.production, "rundown", "segments", brv::CallOrigin::Tcp);
  EXPECT_EQ(brv::presetExtStamp("rundown"), marked);

  // A production kept and put back holds the stamps it was kept with, and
  // the blobs they stand for.
  const ProductionState kept = store.production;
  brv::editPresetExt(
      "rundown", [](json& b) { b["segments"] = json::array(); }, true);
  store.production = kept;
  EXPECT_EQ(brv::presetExtStamp("rundown"), marked);
  EXPECT_EQ(brv::presetExt("rundown"), kept.ext["rundown"]);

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
