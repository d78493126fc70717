/*
 * Checks the macro store through its public calls: importing JSON documents, exporting them,
 * loading and saving the settings blob, and looking macros up by name or id. The tests share the
 * store that Macros::get() returns, along with the settings, so macrosFresh has to run before a
 * scenario begins. Tables of cases drive the import tests, which compare the returned count or the
 * error text and then the names left in the store. Those names, in order, also show whether a
 * refused import left the store as it was.
 */
#include <gtest/gtest.h>

#include "app/module_ext.h"
#include "automation_fixture.h"
#include "control/automation/macros/macro_store.h"
#include "engine/catalog/function_catalog.h"
#include "state/api_error.h"
#include "test_support.h"

namespace brv::test {
namespace {

using automation::Macro;
using automation::Macros;
using automation::macrosImport;
using nlohmann::json;

// Gives the store a known state, holding one macro per name in the order given. The ids are
// predictable, so "Show" gets "id-Show", which lets a test pass an id to nameTaken or resolve.
// savedJson is cleared too, so nothing remembered from an earlier scenario carries over.
void macrosFresh(std::vector<std::string> names = {}) {
  resetProduction();
  Macros& store = Macros::get();
  store.macros.clear();
  store.savedJson = nullptr;
  for (const std::string& name : names) {
    Macro m;
    m.id = "id-" + name;
    m.name = name;
    store.add(m);
  }
}

std::vector<std::string> macroNames() {
  std::vector<std::string> names;
  for (const Macro& m : Macros::get().macros) names.push_back(m.name);
  return names;
}

// Covers what is added, skipped or renamed. Name clashes ignore case but keep the incoming
// spelling: with "Intro" held, "intro" becomes "intro (2)". An unnamed macro starts counting at
// the number held plus one: with two held it tries "Macro 3", finds that taken and ends as "Macro
// 4".
TEST(MacroStore, ImportTable) {
  struct Case {
    const char* name;
    std::vector<std::string> before;
    json document;
    bool replace;
    int added;
    std::vector<std::string> after;
  };
  const json show = {{"name", "Show"}, {"steps", json::array()}};
  const std::vector<Case> cases = {
      {"one object with steps", {}, {{"name", "Intro"}, {"steps", json::array()}}, false, 1, {"Intro"}},
      {"an empty array", {"A"}, json::array(), false, 0, {"A"}},
      {"an empty array replacing", {"A"}, json::array(), true, 0, {}},
      {"non-objects are skipped", {}, json::array({1, show}), false, 1, {"Show"}},
      {"a clash takes a counter", {"Intro"}, {{"name", "intro"}, {"steps", 5}}, false, 1,
       {"Intro", "intro (2)"}},
      {"clashes inside one document", {}, {{"macros", {show, show}}}, false, 2, {"Show", "Show (2)"}},
      {"the first free counter", {"Show", "Show (2)"}, {{"macros", {show}}}, false, 1,
       {"Show", "Show (2)", "Show (3)"}},
      {"unnamed: counting starts at the count plus one", {"Macro 3", "Intro"},
       {{"macros", {{{"steps", json::array()}}}}}, false, 1, {"Macro 3", "Intro", "Macro 4"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    macrosFresh(c.before);
    EXPECT_EQ(macrosImport(c.document, c.replace, CallOrigin::Local), c.added);
    EXPECT_EQ(macroNames(), c.after);
  }

  // Replace is on here, so a document of the wrong shape must be refused before the held macros
  // are cleared; otherwise "Keep" would be lost.
  for (const json& bad : {json{{"macros", json::object()}}, json("text"), json(5), json::object()}) {
    macrosFresh({"Keep"});
    // The inner catch checks the message and rethrows, so EXPECT_THROW still sees the exception
    // and can check its type.
    EXPECT_THROW(
        {
          try {
            macrosImport(bad, true, CallOrigin::Local);
          } catch (const ApiError& e) {
            EXPECT_STREQ(e.what(), "Not a Brivane macros file");
            throw;
          }
        },
        ApiError)
        << bad.dump();
    EXPECT_EQ(macroNames(), std::vector<std::string>{"Keep"});
  }
}

// An import past a bound changes nothing and says which; one at the bounds
// imports whole, however many of its names clash.
TEST(MacroStore, ImportBounds) {
  // Builds a document of count macros that share one name, the worst case for finding free
  // counters. The length of value sets the size in bytes without changing the number of macros.
  const auto many = [](std::size_t count, std::size_t steps, const std::string& value = "") {
    json list = json::array();
    for (std::size_t i = 0; i < count; ++i) {
      json s = json::array();
      for (std::size_t k = 0; k < steps; ++k) s.push_back({{"fn", "Cut"}, {"value", value}});
      list.push_back({{"name", "Same"}, {"steps", s}});
    }
    return json{{"macros", list}};
  };
  struct Case {
    const char* name;
    std::vector<std::string> before;
    json document;
    bool replace;
    std::string error;
  };
  // Each case goes just one way over a limit. One held macro plus 10000 new ones makes 10001, and
  // two macros with a 5 MiB value each make 10 MiB against the 8 MiB allowed.
  const std::vector<Case> cases = {
      {"one macro too many",
       {},
       many(automation::kMaxMacros + 1, 0),
       false,
       "Too many macros: at most 10000 are kept"},
      {"too many with those held",
       {"Keep"},
       many(automation::kMaxMacros, 0),
       false,
       "Too many macros: at most 10000 are kept"},
      {"too many bytes",
       {},
       many(2, 1, std::string(5u << 20, 'v')),
       false,
       "The macros would take more than the 8 MiB they may hold"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    macrosFresh(c.before);
    try {
      macrosImport(c.document, c.replace, CallOrigin::Local);
      ADD_FAILURE() << "imported";
    } catch (const ApiError& e) {
      EXPECT_EQ(std::string(e.what()), c.error);
    }
    EXPECT_EQ(macroNames(), c.before);
  }

  // Replacing means the held macro does not count towards the limit, so a full 10000 still fit.
  // The first keeps "Same" and the last becomes "Same (10000)".
  macrosFresh({"Keep"});
  EXPECT_EQ(macrosImport(many(automation::kMaxMacros, 1), true, CallOrigin::Local),
            int(automation::kMaxMacros));
  ASSERT_EQ(Macros::get().macros.size(), automation::kMaxMacros);
  EXPECT_EQ(Macros::get().macros[1].name, "Same (2)");
  EXPECT_EQ(Macros::get().macros.back().name, "Same (10000)");

  // The settings file the import would make must stay readable at the next
  // start: what else the settings hold counts too.
  macrosFresh({"Keep"});
  // The 6 MiB value imported below is within the macros' own 8 MiB, so only the total can refuse
  // it: 12 and 6 already make 18 MiB, over the 16 allowed.
  setSettingsExt("bulk", std::string(12u << 20, 'b'));
  try {
    macrosImport(many(1, 1, std::string(6u << 20, 'v')), false, CallOrigin::Local);
    ADD_FAILURE() << "imported";
  } catch (const ApiError& e) {
    EXPECT_EQ(std::string(e.what()),
              "The settings would take 19 MiB, more than the 16 MiB a settings file may hold");
  }
  EXPECT_EQ(macroNames(), std::vector<std::string>{"Keep"});
  // Clears the 12 MiB value so that it does not count against later tests.
  setSettingsExt("bulk", nullptr);
}

TEST(MacroStore, ImportRepairsStepsAndGivesNewIds) {
  // A registered function lets the first step show that a name is matched without regard to case
  // and stored in the catalog's spelling.
  FunctionDef cut;
  cut.name = "MacroProbeCut";
  cut.owner = "test";
  cut.handler = [](Engine&, const CallArgs&) {};
  registerFunctions("Test", {cut});
  macrosFresh();
  // Steps are repaired rather than dropped, so five go in and five come out. A negative delay and
  // a delay given as text both become 0, an unknown function name is kept, one non-string
  // parameter empties the whole params map, and the bare 7 becomes a blank step.
  const json doc = {{"id", "old-id"},
                    {"name", "Steps"},
                    {"steps",
                     {{{"fn", "macroprobecut"}, {"delay", -200}},
                      {{"fn", "NoSuchThing"}, {"delay", "500"}},
                      {{"delay", 250}, {"params", {{"Mix", "2"}, {"Duration", 3}}}},
                      {{"params", {{"Mix", "2"}}}, {"delay", 1e308}},
                      7}}};
  ASSERT_EQ(macrosImport(doc, false, CallOrigin::Local), 1);
  // This reference is read only before the second import, since adding to the store may move its
  // elements.
  const Macro& m = Macros::get().macros[0];
  EXPECT_NE(m.id, "old-id");
  EXPECT_EQ(m.id.size(), 36u);
  ASSERT_EQ(m.steps.size(), 5u);
  EXPECT_EQ(m.steps[0].fn, "MacroProbeCut");
  EXPECT_EQ(m.steps[0].delay, 0);
  EXPECT_EQ(m.steps[1].fn, "NoSuchThing");
  EXPECT_EQ(m.steps[1].delay, 0);
  EXPECT_EQ(m.steps[2].delay, 250);
  EXPECT_TRUE(m.steps[2].params.empty());
  EXPECT_EQ(m.steps[3].params.at("Mix"), "2");
  EXPECT_EQ(m.steps[4].fn, "");

  // Export then append: copies with new ids and counters.
  const json exported = automation::macrosExport();
  EXPECT_EQ(exported["Brivane"], "macros");
  EXPECT_EQ(exported["version"], 1);
  // Comparing the dumped text shows that the delay is written as a floating-point number;
  // comparing values would accept an integer 250 as well.
  EXPECT_EQ(exported["macros"][0]["steps"][2]["delay"].dump(), "250.0");
  EXPECT_EQ(macrosImport(exported, false, CallOrigin::Local), 1);
  EXPECT_EQ(macroNames(), (std::vector<std::string>{"Steps", "Steps (2)"}));
  EXPECT_NE(Macros::get().macros[0].id, Macros::get().macros[1].id);
}

TEST(MacroStore, SettingsBlobLoadsSavesAndReloadsOnlyOnChange) {
  macrosFresh();
  Macros& store = Macros::get();
  // Loading accepts a bare array as well as the object form used further down. Unlike an import,
  // it keeps the non-object 3 as a macro with an empty name, and a loop value that is not a
  // boolean reads as false.
  setSettingsExt("macros", json::array({{{"name", "Bare"}, {"loop", "yes"}}, 3}));
  store.load();
  ASSERT_EQ(macroNames(), (std::vector<std::string>{"Bare", ""}));
  EXPECT_FALSE(store.macros[0].loop);
  EXPECT_EQ(store.macros[0].id.size(), 36u);
  // The repaired ids are written back by the next save.
  store.save();
  EXPECT_EQ(settingsExt("macros")["macros"][0]["id"], store.macros[0].id);

  // Changing an unrelated setting must leave both counters alone, while a changed macros blob
  // raises revision by exactly one.
  const int data = store.dataVersion, revision = store.revision;
  setSettingsExt("other", 1);
  store.reloadIfChanged();
  EXPECT_EQ(store.dataVersion, data);
  EXPECT_EQ(store.revision, revision);
  setSettingsExt("macros", {{"macros", {{{"name", "Fresh"}}}}});
  store.reloadIfChanged();
  EXPECT_EQ(macroNames(), std::vector<std::string>{"Fresh"});
  EXPECT_EQ(store.revision, revision + 1);

  setSettingsExt("macros", "nonsense");
  store.load();
  EXPECT_TRUE(store.macros.empty());
}

TEST(MacroStore, NamesCreateAndResolve) {
  macrosFresh({"Intro", "Show"});
  Macros& store = Macros::get();
  // findByName trims surrounding whitespace, but nameTaken does not, so " intro" counts as free.
  // The second argument of nameTaken is an id to leave out, so a macro does not clash with its own
  // name.
  EXPECT_EQ(store.findByName("  intro \t")->name, "Intro");
  EXPECT_FALSE(store.nameTaken(" intro", ""));
  EXPECT_TRUE(store.nameTaken("SHOW", ""));
  EXPECT_FALSE(store.nameTaken("Show", "id-Show"));
  EXPECT_EQ(store.create("show").name, "show (2)");
  // Three macros are held by now, so counting starts at 4.
  EXPECT_EQ(store.create("").name, "Macro 4");
  // No save is called here, so the new macros must have reached the settings through create
  // itself.
  EXPECT_EQ(settingsExt("macros")["macros"].size(), 4u);

  // resolve accepts a name, trimmed and in any case, or an id, and returns the id either way.
  EXPECT_EQ(store.resolve(makeCall("MacroPlay", "", " intro ")), "id-Intro");
  EXPECT_EQ(store.resolve(makeCall("MacroPlay", "", "id-Show")), "id-Show");
  const std::pair<const char*, const char*> errors[] = {
      {"", "Value must be the macro name"}, {"Nope", "Macro not found: Nope"}};
  for (const auto& [value, message] : errors) {
    try {
      store.resolve(makeCall("MacroPlay", "", value));
      ADD_FAILURE() << value;
    } catch (const ApiError& e) {
      EXPECT_STREQ(e.what(), message);
    }
  }
}

}  // namespace
}  // namespace brv::test
