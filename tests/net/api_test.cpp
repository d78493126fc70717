/*
 * Calls the functions of the net API directly and checks their replies and documents against a
 * show that each test builds in the store. Where a result is the engine's own, such as the tally
 * or an activator's value, the test runs computeTally() or update() before it reads. Calls through
 * api::function() are held to the rules for remote callers, while engine.functions().execute()
 * runs the same function without them. Documents are mostly compared after parsing, and as text
 * where key order, number form or spacing counts.
 */
#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "engine/catalog/catalog_restore_point.h"
#include "engine/catalog/function_catalog.h"
#include "net/api.h"
#include "net_test_env.h"
#include "state/api_error.h"
#include "state/json_map.h"

using namespace brv;
using namespace brv::net;

namespace {

struct Api : test::NetTest {};

// Text that does not parse is recorded as a failure and the test goes on. EXPECT is needed here,
// because ASSERT works only in functions that return void.
json parsed(const std::string& text) {
  json j;
  EXPECT_TRUE(parseJson(text, j)) << text;
  return j;
}

}  // namespace

TEST_F(Api, FunctionReplies) {
  FunctionCall seen;
  addFunction("NetProbe", [&](const FunctionCall& call) { seen = call; });
  addFunction("NetFail", [](const FunctionCall&) { throw ApiError("Broken\r\nbadly"); });

  FunctionCall call("NetProbe");
  call["Value"] = "v";
  api::Reply r = api::function(call);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "Function completed successfully.");
  EXPECT_EQ(r.contentType, "text/plain; charset=utf-8");
  EXPECT_EQ(seen.value(), "v");

  r = api::function(FunctionCall("NetFail"));
  EXPECT_EQ(r.status, 500);
  // The line break in the error reaches the body unchanged.
  EXPECT_EQ(r.body, "Broken\r\nbadly");

  r = api::function(FunctionCall("NoSuchFunctionAnywhere"));
  EXPECT_EQ(r.status, 500);
  EXPECT_FALSE(r.body.empty());
}

// A hidden function gets the same status and wording as one that does not exist, so the reply does
// not give away that it is there.
TEST_F(Api, HiddenFunctionsAreUnknownToRemoteCallers) {
  bool ran = false;
  addFunction("__netHidden", [&](const FunctionCall&) { ran = true; });
  const api::Reply hidden = api::function(FunctionCall("__netHidden"));
  const api::Reply unknown = api::function(FunctionCall("__netNothing"));
  EXPECT_FALSE(ran);
  EXPECT_EQ(hidden.status, 500);
  EXPECT_EQ(hidden.body, "Function not found: __netHidden");
  EXPECT_EQ(unknown.body, "Function not found: __netNothing");
  // Inside the process the function runs.
  engine.functions().execute(FunctionCall("__netHidden"));
  EXPECT_TRUE(ran);
}

// The limit is inclusive: 4096 bytes pass and 4097 are refused. The refusal comes before the
// handler, so six calls make three runs.
TEST_F(Api, RemoteValuesHaveALengthLimit) {
  int runs = 0;
  addFunction("NetName", [&](const FunctionCall&) { ++runs; });
  for (const char* param : {"Value", "Input", "SelectedName"}) {
    FunctionCall call("NetName");
    call[param] = std::string(4096, 'n');
    EXPECT_EQ(api::function(call).status, 200) << param;
    call[param] += 'n';
    const api::Reply r = api::function(call);
    EXPECT_EQ(r.status, 500) << param;
    EXPECT_EQ(r.body,
              std::string(param) + " too long: 4097 bytes, at most 4096 from a remote caller");
  }
  EXPECT_EQ(runs, 3);
  // Inside the process any length is taken.
  FunctionCall local("NetName");
  // 1 << 20 is 1048576 bytes, 256 times the remote limit, and still counts as the fourth run.
  local["Value"] = std::string(1 << 20, 'n');
  engine.functions().execute(local);
  EXPECT_EQ(runs, 4);
}

// The setting is on without the test having to set it. The three spellings get the same refusal,
// so the check must not depend on case. Once the setting is off, the call reaches the handler.
TEST_F(Api, EnhancedSecurityRefusesScriptStartDynamic) {
  int runs = 0;
  addFunction("ScriptStartDynamic", [&](const FunctionCall&) { ++runs; });
  for (const char* name : {"ScriptStartDynamic", "scriptstartdynamic", "SCRIPTSTARTDYNAMIC"}) {
    const api::Reply r = api::function(FunctionCall(name));
    EXPECT_EQ(r.status, 500) << name;
    EXPECT_EQ(r.body, "Function not available with enhanced security enabled");
  }
  EXPECT_EQ(runs, 0);
  store.settings.web.enhancedSecurity = false;
  const api::Reply r = api::function(FunctionCall("ScriptStartDynamic"));
  EXPECT_EQ(runs, 1) << r.body;
}

// What the rules for remote callers refuse is answered as a refusal, a
// function that fails as a failure.
TEST_F(Api, RefusedFilesAnswer403) {
  // Puts the catalog back at the end, so that "NetReadList", whose handler refers to this test's
  // runs, does not stay registered.
  FunctionCatalogRestorePoint restore;
  int runs = 0;
  FunctionDef def;
  def.name = "NetReadList";
  def.parameters = {"Value"};
  def.owner = "test";
  def.handler = [&runs](Engine&, const CallArgs&) { ++runs; };
  // This declaration is what puts Value under the file rules. The handler never looks at the path,
  // so the refusal has to come before it runs.
  def.paths = {{.parameter = "Value", .access = PathAccess::Read, .kind = "CSV file"}};
  registerFunctions("Test", {def});
  FunctionCall call("NetReadList");
  call["Value"] = "/etc/passwd";
  const api::Reply r = api::function(call);
  // The file rules answer 403, whereas an overlong value or a function barred by enhanced security
  // answers 500.
  EXPECT_EQ(r.status, 403);
  EXPECT_TRUE(r.body.starts_with("Unable to open /etc/passwd")) << r.body;
  EXPECT_EQ(runs, 0);
}

TEST_F(Api, TallyTextIsTheEnginesTally) {
  EXPECT_EQ(api::tally(), "");
  addInput("a", "A");
  addInput("b", "B");
  addInput("c", "C");
  store.production.active = "b";
  store.production.preview = "c";
  engine.switcher().computeTally();
  // One digit for each input in list order: 0 is off, 1 is on air, 2 is in preview. Here a is off,
  // b is on air and c is in preview.
  EXPECT_EQ(api::tally(), "012");
  store.production.preview = "b";  // on air wins over preview
  engine.switcher().computeTally();
  // b is both active and in preview and shows 1. c has left preview and drops to 0.
  EXPECT_EQ(api::tally(), "010");
  // An input shown through a layer of the program input is on air too.
  store.production.inputs[1].layers.at(0).input = "a";
  engine.switcher().computeTally();
  EXPECT_EQ(api::tally(), "110");
  // No input has the key "gone", so nothing is on air. b is still in preview and shows 2, as does
  // a through b's layer.
  store.production.active = "gone";
  engine.switcher().computeTally();
  EXPECT_EQ(api::tally(), "220") << "the layer follows its input into preview";
}

TEST_F(Api, ActivatorValuesAreTheEnginesValues) {
  // There is no second input yet, so there is no value at all, not "0".
  EXPECT_EQ(api::activatorValue("InputPreview", 2), std::nullopt);
  addInput("a", "A");
  addInput("b", "B");
  store.production.preview = "b";
  engine.activators().update();
  // The number is the input's place counted from 1, so 2 is b. MasterVolume belongs to no input
  // and is read with 0.
  EXPECT_EQ(api::activatorValue("InputPreview", 2), "1");
  EXPECT_EQ(api::activatorValue("InputPreview", 1), "0");
  EXPECT_EQ(api::activatorValue("MasterVolume", 0), "1.00");
  EXPECT_EQ(api::activatorValue("inputpreview", 2), std::nullopt) << "names are case-sensitive";
  EXPECT_EQ(api::activatorValue("InputPreview", 3), std::nullopt);
  engine.activators().setValue("NetTestAct", 0, "");
  EXPECT_EQ(api::activatorValue("NetTestAct", 0), std::nullopt) << "an empty value is no value";
}

TEST_F(Api, XmlAndXmlText) {
  addInput("a", "Camera & co");
  // The document carries the ampersand escaped, while xmlText() gives the plain title back. XPath
  // counts inputs from 1.
  EXPECT_NE(api::xml().find("title=\"Camera &amp; co\""), std::string::npos);
  EXPECT_EQ(api::xmlText("zaro/inputs/input[1]/@title"), "Camera & co");
  EXPECT_EQ(api::xmlText("zaro/inputs/input[2]/@title"), std::nullopt);
}

// The pages read the tally of the state as it stands, before any frame
// has taken it up, as TALLY does.
TEST_F(Api, StateJsonTallyIsTrueBeforeAnyFrame) {
  for (const char* key : {"a", "b", "c"}) addInput(key, key);
  store.production.active = "b";
  store.production.preview = "c";
  // A computeTally() before this line would hide a stateJson() that merely repeats the last tally
  // worked out.
  const json doc = parsed(api::stateJson());
  ASSERT_EQ(doc["inputs"].size(), 3u);
  EXPECT_EQ(doc["inputs"][0]["tally"], 0);
  EXPECT_EQ(doc["inputs"][1]["tally"], 1);
  EXPECT_EQ(doc["inputs"][2]["tally"], 2);
}

TEST_F(Api, StateJson) {
  const json empty = parsed(api::stateJson());
  EXPECT_EQ(empty["active"], 0);
  EXPECT_EQ(empty["preview"], 0);
  EXPECT_EQ(empty["inputs"], json::array());
  EXPECT_EQ(empty["overlays"].size(), 8u) << "a new production has 16 overlay channels";

  // With 16 channels or with 12, the document lists the first eight.
  store.production.overlays.resize(12);
  InputState& a = addInput("a", "A");
  a.audio.volume = 100;
  a.category = 2;
  addInput("b", "B\xff");  // invalid UTF-8 never fails the document
  store.production.active = "a";
  store.production.preview = "a";
  store.production.overlays[0].input = "b";
  store.production.overlays[0].phase = "on";
  store.production.overlays[1].input = "b";
  store.production.overlays[1].phase = "off";
  store.production.overlays[2].input = "gone";
  store.production.overlays[2].phase = "on";
  store.production.outputStatus.streaming[4] = true;
  engine.switcher().computeTally();

  const std::string text = api::stateJson();
  const json doc = parsed(text);
  // Channel 0 is on and gives the number of its input, 2 for b. Channel 1 holds b too but is off,
  // and channel 2 names an input that does not exist, so both give 0.
  EXPECT_EQ(doc["overlays"], json::parse("[2,0,0,0,0,0,0,0]"));
  EXPECT_EQ(doc["active"], 1);
  EXPECT_EQ(doc["preview"], 1);
  // One running stream, here index 4, is enough.
  EXPECT_EQ(doc["streaming"], true);
  EXPECT_EQ(doc["streamingReconnecting"], false);
  // A stream that is down still counts as streaming; the second flag tells the two states apart.
  store.production.outputStatus.streamingDown[4] = true;
  EXPECT_EQ(parsed(api::stateJson())["streaming"], true);
  EXPECT_EQ(parsed(api::stateJson())["streamingReconnecting"], true);
  // doc is still the snapshot from before streamingDown was set.
  EXPECT_EQ(doc["inputs"][0]["tally"], 1) << "on air and in preview counts as on air";
  EXPECT_EQ(doc["inputs"][1]["tally"], 1) << "on air through an overlay channel";
  // The byte FF is replaced by U+FFFD, which is EF BF BD in UTF-8.
  EXPECT_EQ(doc["inputs"][1]["title"], "B\xEF\xBF\xBD");
  // Keys are sorted, so category opens an input's object and volume closes it. The volume is
  // written as a fraction even when whole, 100.0 and not 100.
  EXPECT_NE(text.find("{\"category\":2,"), std::string::npos) << text;
  EXPECT_NE(text.find("\"volume\":100.0}"), std::string::npos) << text;
  EXPECT_EQ(text.find(' '), std::string::npos) << "compact";
}

TEST_F(Api, TitlesJson) {
  EXPECT_EQ(api::titlesJson(), "[]");
  addInput("plain", "No title data");
  InputState& t = addInput("t", "Title");
  t.gt.emplace();
  TitleField f;
  f.name = "Headline.Text";
  f.value = "Hi";
  t.gt->fields.push_back(f);
  // The input without title data is left out, but the numbers are those of the whole show, so the
  // only entry has number 2.
  EXPECT_EQ(api::titlesJson(),
            "[{\"fields\":[{\"name\":\"Headline.Text\",\"type\":\"Text\",\"value\":\"Hi\","
            "\"visible\":true}],\"key\":\"t\",\"number\":2,\"title\":\"Title\"}]");
}

TEST_F(Api, ShortcutsJson) {
  Shortcut plain;
  plain.id = "1";
  plain.fn = "Cut";
  plain.mix = 1;
  Shortcut coloured;
  coloured.id = "2";
  coloured.fn = "Fade";
  coloured.title = "Fade it";
  coloured.colour = "#FF0000";
  coloured.mix = 3;
  coloured.showInWeb = false;
  // Shown in one of the two places is enough to be listed. hidden has showInWeb off and nothing
  // else turned on, so it is dropped, as is the disabled one.
  coloured.showInTelestrator = true;
  Shortcut disabled;
  disabled.id = "3";
  disabled.disabled = true;
  Shortcut hidden;
  hidden.id = "4";
  hidden.showInWeb = false;
  store.settings.shortcuts = {plain, coloured, disabled, hidden};

  const json doc = parsed(api::shortcutsJson());
  ASSERT_EQ(doc.size(), 2u);
  EXPECT_EQ(doc[0]["title"], "Cut") << "an empty title shows the function";
  // A mix of 1 and an empty colour are left out of the entry, while the 3 of the second shortcut
  // is written.
  EXPECT_FALSE(doc[0].contains("mix"));
  EXPECT_FALSE(doc[0].contains("colour"));
  EXPECT_EQ(doc[1]["mix"], 3);
  // The first and last key in sorted order.
  EXPECT_EQ(doc[1].begin().key(), "colour");
  EXPECT_EQ((--doc[1].end()).key(), "web");
}

TEST_F(Api, FunctionsJsonListsTheCatalog) {
  const json doc = parsed(api::functionsJson());
  ASSERT_TRUE(doc.is_array());
  // The sizes must agree before the loop below indexes both lists. Entries are matched by
  // position, so the document has to keep the catalog's order.
  ASSERT_EQ(doc.size(), functions().size());
  if (!doc.empty()) {
    EXPECT_EQ(doc[0]["name"], functions()[0].name);
    EXPECT_TRUE(doc[0].contains("category"));
    EXPECT_TRUE(doc[0].contains("description"));
  }
  // Each entry names the parameters its function reads.
  bool someTakeParameters = false;
  for (std::size_t i = 0; i < doc.size(); ++i) {
    EXPECT_EQ(doc[i]["parameters"].get<std::vector<std::string>>(), functions()[i].parameters)
        << functions()[i].name;
    someTakeParameters |= !functions()[i].parameters.empty();
  }
  // If every parameter list were empty, the comparisons above would pass without testing much, so
  // at least one function must have parameters.
  EXPECT_TRUE(someTakeParameters || doc.empty());
}

// The remote reads answer from the show without reaching any input for
// writing: every input keeps its revision, by which the frame plans, the
// way back and Undo's sizes skip the inputs nobody changed. A write still
// gives the input it reaches a new revision.
TEST_F(Api, ReadsKeepTheRevisionsOfTheInputs) {
  addInput("a", "A");
  InputState& t = addInput("t", "Title");
  t.gt.emplace();
  TitleField f;
  f.name = "Headline.Text";
  t.gt->fields.push_back(f);
  // c is a virtual input of a, so looking up its source has to go by way of another input.
  addInput("c", "C").virtualOf = "a";
  store.production.active = "a";
  store.production.preview = "t";
  store.production.overlays[0].input = "c";
  store.production.overlays[0].phase = "on";
  // Done before revisions are noted, so that whatever the tally writes is not blamed on a read.
  engine.switcher().computeTally();

  // Held as const, so that looking up revisions is itself read-only access.
  const ProductionInputs& inputs = store.production.inputs;
  const auto revisions = [&inputs] {
    std::vector<std::uint64_t> all;
    for (std::size_t i = 0; i < inputs.size(); ++i) all.push_back(inputs.revision(i));
    return all;
  };
  const std::pair<const char*, std::function<void()>> reads[] = {
      {"the XML state", [] { (void)api::xml(); }},
      {"an XPath value", [] { (void)api::xmlText("zaro/inputs/input[2]/@title"); }},
      {"the tally", [] { (void)api::tally(); }},
      {"the state JSON", [] { (void)api::stateJson(); }},
      {"the titles JSON", [] { (void)api::titlesJson(); }},
      {"the status document", [] { (void)api::brivaneJson(); }},
      {"a source by a virtual input's key", [this] { (void)engine.sources().source("c"); }},
  };
  for (const auto& [name, read] : reads) {
    SCOPED_TRACE(name);
    // Noted anew for each read, so one that changes a revision does not fail those after it.
    const std::vector<std::uint64_t> before = revisions();
    read();
    EXPECT_EQ(revisions(), before);
  }

  const std::vector<std::uint64_t> before = revisions();
  // Shows that revisions do move: without a write that changes one, the loop above would also pass
  // if they never changed. t is at index 1, and its neighbours must keep theirs.
  store.updateInput(
      "t", [](InputState& in) { in.title = "Renamed"; }, true);
  const std::vector<std::uint64_t> after = revisions();
  EXPECT_EQ(after[0], before[0]);
  EXPECT_NE(after[1], before[1]) << "the input written takes a new revision";
  EXPECT_EQ(after[2], before[2]);
}
