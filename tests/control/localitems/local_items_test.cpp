/*
 * Checks how shortcuts, activators and scripts marked as local travel between the settings and the
 * production's ext JSON. Mirroring writes the marked entries into the JSON and sets the unsaved
 * flag when something differs; loading goes the other way and replaces the marked entries in the
 * settings. When the JSON brings scripts, or shortcuts that type keys or start scripts, loading
 * puts a yes or no question to a callback. The store is shared and approvals are remembered
 * between loads, so the order of steps inside a test matters.
 */
#include <gtest/gtest.h>

#include "app/open_undo.h"
#include "app/presets.h"
#include "app/store.h"
#include "control/localitems/local_items.h"
#include "engine/engine_test_support.h"
#include "state/normalise.h"
#include "test_support.h"

namespace brv::test {
namespace {

// The local flag is what mirroring selects by; a default Shortcut lacks it and stays out of the
// production.
Shortcut localShortcut(const std::string& key, const std::string& fn) {
  Shortcut s;
  s.key = key;
  s.fn = fn;
  s.local = true;
  return s;
}

class LocalItems : public ::testing::Test {
 protected:
  void SetUp() override {
    resetProduction();
    // Cleared so that a flag found set later can be put down to the code under test.
    store().production.unsaved = false;
  }
  static Store& store() { return Store::get(); }
  const json& ext() { return store().production.ext; }
  // Loads the production's blob, answering the question with `yes`.
  QStringList loadAnswering(bool yes) {
    // The returned texts show whether a question was put at all. An empty list means the answer
    // passed in was not used.
    QStringList asked;
    localitems::load(store(), [&](const QString& text) {
      asked << text;
      return yes;
    });
    return asked;
  }
};

TEST_F(LocalItems, MirrorWritesOnlyDifferences) {
  store().settings.shortcuts = {localShortcut("F1", "Cut"), Shortcut{}};
  localitems::mirror(store());
  ASSERT_TRUE(ext().contains("localShortcuts"));
  EXPECT_EQ(ext()["localShortcuts"].size(), 1u);
  EXPECT_EQ(ext()["localShortcuts"][0]["key"], "F1");
  // A kind without marked entries gets no key at all, not an empty array.
  EXPECT_FALSE(ext().contains("localActivators"));
  EXPECT_TRUE(store().production.unsaved);
  // A settings change that touches no local entry leaves the production alone.
  store().production.unsaved = false;
  // The new entry is not local, so the mirrored JSON would be the same as before and nothing is
  // written.
  store().settings.shortcuts.push_back(Shortcut{});
  localitems::mirror(store());
  EXPECT_FALSE(store().production.unsaved);
  // Unmarking the last local shortcut removes the key.
  store().settings.shortcuts[0].local = false;
  localitems::mirror(store());
  EXPECT_FALSE(ext().contains("localShortcuts"));
  EXPECT_TRUE(store().production.unsaved);
}

TEST_F(LocalItems, LoadReplacesLocalEntriesAndReadsOddElements) {
  Activator oldLocal;
  oldLocal.local = true;
  store().settings.activators = {oldLocal};
  store().settings.shortcuts = {localShortcut("F9", "Cut"), Shortcut{}};
  // Covers a text element, an object that denies being local, an object in place of an array, and
  // a number as a script.
  store().production.ext = json::parse(R"({
    "localShortcuts": ["text", {"key": "F2", "fn": "Fade", "local": false}],
    "localActivators": {"not": "an array"},
    "localScripts": [7]
  })");
  EXPECT_TRUE(loadAnswering(true).size() == 1);  // the script asks
  const auto& shortcuts = store().settings.shortcuts;
  // The plain shortcut stays in front, the old local F9 is gone, and the two elements of the JSON
  // are appended in their order.
  ASSERT_EQ(shortcuts.size(), 3u);
  EXPECT_FALSE(shortcuts[0].local);
  // An element that is not an object still takes its place, as a default shortcut marked local.
  Shortcut fromText;
  fromText.local = true;
  EXPECT_EQ(shortcuts[1], fromText);
  EXPECT_EQ(shortcuts[2].key, "F2");
  // Loading sets the mark itself, overriding the false in the JSON.
  EXPECT_TRUE(shortcuts[2].local);
  // The old local activator is removed even though the JSON holds no usable array to replace it.
  EXPECT_TRUE(store().settings.activators.empty());
  ASSERT_EQ(store().settings.scripts.size(), 1u);
  EXPECT_TRUE(store().settings.scripts[0].local);
  EXPECT_TRUE(store().settings.scripts[0].name.empty());
  // Loading does not mirror back: the blob stays as the preset stored it.
  EXPECT_EQ(ext()["localShortcuts"][0], "text");
  EXPECT_FALSE(store().production.unsaved);
}

TEST_F(LocalItems, ScriptsAndKeyTypingShortcutsAskOnceUntilTheyChange) {
  const json blob = json::parse(R"j({
    "localShortcuts": [{"key": "F1", "fn": "SendKeys", "value": "rm -rf ~{ENTER}"},
                       {"key": "F2", "fn": "ScriptStart", "value": "x"},
                       {"key": "F3", "fn": "Cut"}],
    "localScripts": [{"name": "x", "code": "API.Function('Cut')"}]
  })j");
  store().production.ext = blob;
  const QStringList asked = loadAnswering(false);
  ASSERT_EQ(asked.size(), 1);
  // SendKeys and ScriptStart are counted; the Cut on F3 is not.
  EXPECT_TRUE(asked[0].contains("1 script(s) and 2 shortcut(s)"));
  const auto& shortcuts = store().settings.shortcuts;
  ASSERT_EQ(shortcuts.size(), 3u);
  // A refusal keeps the entries but disables those the question was about, so F3 stays enabled.
  EXPECT_TRUE(shortcuts[0].disabled);
  EXPECT_TRUE(shortcuts[1].disabled);
  EXPECT_FALSE(shortcuts[2].disabled);
  EXPECT_TRUE(store().settings.scripts[0].disabled);
  // Refused: asked again next time; approved: not asked again for the same set.
  EXPECT_EQ(loadAnswering(true).size(), 1);
  EXPECT_FALSE(store().settings.scripts[0].disabled);
  // The answer here is false, yet the entries stay enabled: the earlier approval covers this
  // unchanged set.
  EXPECT_EQ(loadAnswering(false).size(), 0);
  EXPECT_FALSE(store().settings.shortcuts[0].disabled);
  // A changed script asks again.
  store().production.ext.write("localScripts")[0]["code"] = "API.Function('SendKeys')";
  EXPECT_EQ(loadAnswering(false).size(), 1);
  // Plain shortcuts and activators ask nothing.
  store().production.ext = json::parse(R"({"localShortcuts": [{"key": "F3", "fn": "Cut"}]})");
  EXPECT_EQ(loadAnswering(false).size(), 0);
  EXPECT_FALSE(store().settings.shortcuts[0].disabled);
}

TEST_F(LocalItems, NormalisedMidiTypeAndScriptFlag) {
  AppSettings settings;
  Shortcut cc;
  cc.midi = ShortcutMidi{1, 7, "CC"};
  settings.shortcuts = {cc};
  // The short type "CC" is rewritten to the long form.
  normalise(settings, "/tmp");
  EXPECT_EQ(settings.shortcuts[0].midi->type, "ControlChange");
  Script script;
  from_json(json::parse(R"({"name": "s", "disabled": true})"), script);
  EXPECT_TRUE(script.disabled);
}

}  // namespace
}  // namespace brv::test

namespace brv::test {
namespace {

// The Undo of a remote caller's open brings back the operator's own show:
// its scripts ran here before and are not asked about again.
TEST_F(LocalItems, TheUndoOfARemoteOpenAsksNothingOfTheOperatorsScripts) {
  // The kept state for the undo lies outside what the fixture is relied on to reset, so it is
  // dropped before and after.
  forgetOpens();
  store().production.ext = json::parse(R"j({
    "localScripts": [{"name": "x", "code": "API.Function('Cut')"}]
  })j");
  QStringList asked;
  // The handler captures a local list by reference while the presets object outlives the test, so
  // it must be disconnected before the test ends. It answers no: had a question been put, the
  // script would end up disabled.
  const QMetaObject::Connection loaded = QObject::connect(&Presets::get(), &Presets::loaded, [&] {
    localitems::load(store(), [&](const QString& text) {
      asked << text;
      return false;
    });
  });
  // Must come before the replacement, since it keeps the show that undoOpen brings back.
  keepBeforeRemoteOpen();
  Presets::get().replace(ProductionState());
  // Drops questions from the replacement, so that what is counted comes from the undo.
  asked.clear();
  ASSERT_TRUE(undoOpen());
  QObject::disconnect(loaded);
  EXPECT_TRUE(asked.isEmpty());
  ASSERT_EQ(store().settings.scripts.size(), 1u);
  EXPECT_FALSE(store().settings.scripts[0].disabled);
  forgetOpens();
}

}  // namespace
}  // namespace brv::test
