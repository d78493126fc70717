#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "app/registries/menu_sources.h"
#include "app/store.h"
#include "engine/catalog/function_engine.h"
#include "engine/engine.h"
#include "engine/engine_test_support.h"
#include "engine/module.h"
#include "engine/sources/source_manager.h"
#include "outputs/netvideo/omt/omt_discovery.h"
#include "outputs/netvideo/omt/omt_functions.h"
#include "outputs/netvideo/omt/omt_module.h"
#include "outputs/netvideo/omt/omt_source.h"
#include "omt_fixture.h"
#include "state/test_hooks.h"
#include "state/vocab/input_types.h"

using namespace brv;

namespace {

// The omt module started as the application starts it, against the
// stand-in library, with calls run through the engine.
class OmtFunctions : public ::testing::Test {
 protected:
  void SetUp() override {
    test::useOmtStandin(announcements);
    test::resetProduction();
    modules.start({{"omt", &omt::init, &omt::shutdown}}, context);
  }
  void TearDown() override { modules.stop(); }

  // Turns the outcome into text a case can compare: the exception's message when the call throws,
  // otherwise "ok".
  std::string run(const std::string& name, const std::string& input, const std::string& value = "") {
    try {
      engine.functions().execute(makeCall(name, input, value));
    } catch (const std::exception& e) {
      return e.what();
    }
    return "ok";
  }
  std::string label(const std::string& key) { return Store::get().input(key)->source.deviceLabel.value_or(""); }

  QTemporaryDir announcements;
  Engine engine;
  ModuleContext context{Store::get(), engine, engine.sourceTypes()};
  ModuleHost modules;
};

}  // namespace

// Leading blanks and a sign are accepted, reading stops at the first character that is no digit,
// and text without digits gives 0. Too large a number is held at 1000000000 instead of
// overflowing, as 99999999999 shows.
TEST(OmtIndex, LeadingInteger) {
  const std::pair<const char*, int> cases[] = {{"2", 2}, {" +3", 3}, {"-3", -3}, {"abc", 0},
                                               {"", 0},  {"2x", 2},  {"\t7", 7}, {"99999999999", 1000000000}};
  for (const auto& [text, n] : cases) EXPECT_EQ(omt::leadingInteger(text), n) << text;
}

// From 1 in case-insensitive order; unreadable or below 2 is the first;
// past the end, the count and no change. The lists for the windows and the
// harness are the same list.
TEST_F(OmtFunctions, SelectByIndex) {
  // Made in the reverse of the expected order, so creation order cannot pass for sorting. A plain
  // byte comparison would put Bravo before alpha, as capitals come first.
  test::OmtTestSender c("charlie"), b("Bravo"), a("alpha");
  const std::vector<std::string> found{test::omtAddress("alpha"), test::omtAddress("Bravo"),
                                       test::omtAddress("charlie")};
  ASSERT_TRUE(test::waitFor([&] { return omtSources() == found; }));
  ASSERT_TRUE(MenuSources::omtSources());
  EXPECT_EQ(MenuSources::omtSources()(), omtSources());
  const auto* op = TestOperations::find("omtSources");
  ASSERT_TRUE(op);
  EXPECT_EQ((*op)({}).toString().toStdString(), "[\"" + test::omtAddress("alpha") + "\",\"" +
                                                   test::omtAddress("Bravo") + "\",\"" +
                                                   test::omtAddress("charlie") + "\"]");
  test::addInput("o", "OMT", "OMT");
  struct Case {
    const char* value;
    std::string answer, label;
  } cases[] = {
      {"2", "ok", test::omtAddress("Bravo")},  {"0", "ok", test::omtAddress("alpha")},
      {"3", "ok", test::omtAddress("charlie")}, {"-3", "ok", test::omtAddress("alpha")},
      {"abc", "ok", test::omtAddress("alpha")}, {"", "ok", test::omtAddress("alpha")},
      {"4", "OMT source index out of range (3 sources found)", test::omtAddress("alpha")},
  };
  // The cases share one input, so their order matters: the refused 4 expects alpha because the
  // empty value before it selected alpha.
  for (const Case& c : cases) {
    EXPECT_EQ(run("OMTSelectSourceByIndex", "o", c.value), c.answer) << c.value;
    EXPECT_EQ(label("o"), c.label) << c.value;
  }
}

// The title follows the source while it is untouched.
TEST_F(OmtFunctions, SelectByNameAndTitles) {
  test::addInput("o", "OMT", "OMT");
  EXPECT_EQ(run("OMTSelectSourceByName", "o"), "Value (OMT source name) is required");
  EXPECT_EQ(run("OMTSelectSourceByName", "o", "HOST (One)"), "ok");
  EXPECT_EQ(Store::get().input("o")->title, "HOST (One)");
  // The title now holds the name the first selection wrote, which still counts as untouched and is
  // replaced.
  EXPECT_EQ(run("OMTSelectSourceByName", "o", "HOST (Two)"), "ok");
  EXPECT_EQ(Store::get().input("o")->title, "HOST (Two)");
  // A title set by hand stays while the label still moves to the new source; once emptied, the
  // title follows again.
  Store::get().input("o")->title = "Camera 1";
  EXPECT_EQ(run("OMTSelectSourceByName", "o", "HOST (Three)"), "ok");
  EXPECT_EQ(Store::get().input("o")->title, "Camera 1");
  EXPECT_EQ(label("o"), "HOST (Three)");
  Store::get().input("o")->title = "";
  EXPECT_EQ(run("OMTSelectSourceByName", "o", "HOST (Four)"), "ok");
  EXPECT_EQ(Store::get().input("o")->title, "HOST (Four)");
}

// Non-OMT targets get the engine's answer; desktop-capture OMT inputs are
// targets without a receiver; an unknown OMT name stays unbuilt.
TEST_F(OmtFunctions, Targets) {
  test::addInput("c", "Green", "Colour");
  const std::string needs = " needs an OMT input (Input parameter or the Preview input)";
  EXPECT_EQ(run("OMTPreviewOn", "c"), "OMTPreviewOn" + needs);
  EXPECT_EQ(run("OMTSelectSourceByIndex", "c", "1"), "OMTSelectSourceByIndex" + needs);
  // With a desktop source id the OMT type builds no source, yet the functions accept the input as
  // a target and selection stores its label.
  test::addInput("d", "Desk", "OMT").source.desktopSourceId = "screen:0";
  EXPECT_FALSE(engine.sourceTypes().build(*Store::get().input("d")));
  EXPECT_EQ(run("OMTPreviewOn", "d"), "ok");
  EXPECT_EQ(run("OMTSelectSourceByName", "d", "HOST (X)"), "ok");
  EXPECT_EQ(label("d"), "HOST (X)");
  EXPECT_EQ(run("OMTPreviewOff", "d"), "ok");
  EXPECT_TRUE(inputTypeHas("OMT", SourceCap::Live));
}

// An empty Input parameter falls back to the preview key held in the store at the time of the
// call, so changing it from o to c brings the refusal.
TEST_F(OmtFunctions, PreviewInputIsTheDefaultTarget) {
  test::addInput("o", "OMT", "OMT");
  test::addInput("c", "Green", "Colour");
  Store::get().production.preview = "o";
  EXPECT_EQ(run("OMTSelectSourceByName", "", "HOST (P)"), "ok");
  EXPECT_EQ(label("o"), "HOST (P)");
  Store::get().production.preview = "c";
  EXPECT_EQ(run("OMTPreviewOn", ""), "OMTPreviewOn needs an OMT input (Input parameter or the Preview input)");
}

// Has its own host because it looks at what remains after the stop. The menu hook becomes empty,
// so callers must test it before calling, while the test operation stays registered and answers
// with an empty list.
TEST(OmtModule, ShutdownEmptiesTheLists) {
  QTemporaryDir announcements;
  test::useOmtStandin(announcements);
  test::resetProduction();
  Engine engine;
  ModuleContext context{Store::get(), engine, engine.sourceTypes()};
  ModuleHost modules;
  modules.start({{"omt", &omt::init, &omt::shutdown}}, context);
  EXPECT_NE(omt::outputController(), nullptr);
  modules.stop();
  EXPECT_FALSE(MenuSources::omtSources());
  EXPECT_EQ((*TestOperations::find("omtSources"))({}).toString(), "[]");
}
