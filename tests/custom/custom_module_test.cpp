/*
 * Starts the custom input's modules in an engine of their own and checks what that makes
 * available: the input type, functions, an HTTP route, pages, a settings tab and a menu entry.
 * Starting the modules fills the shared registries, and creating a source then launches the script
 * process for the stored input. Sources are disposed of and the modules stopped while the engine
 * still exists. One test looks at what is left after that.
 */
#include <gtest/gtest.h>

#include "custom_test_support.h"
#include "app/registries/input_menu_registry.h"
#include "app/registries/input_pages.h"
#include "app/registries/input_settings_tabs.h"
#include "app/registries/ui_catalog.h"
#include "engine/catalog_slots.h"
#include "engine/engine.h"
#include "engine/module.h"
#include "engine/sources/source_manager.h"
#include "net/http/route_registry.h"
#include "sources/custom/custom_functions.h"
#include "sources/custom/custom_module.h"
#include "sources/custom/custom_source.h"
#include "sources/custom/ui/custom_ui_module.h"
#include "sources/custom/status_hub.h"
#include "state/function_call.h"
#include "state/vocab/input_types.h"

namespace brv {
namespace {

using nlohmann::json;

TEST(CustomModule, AnInputRunsItsScriptAndFunctionsReachIt) {
  test::freshProduction();
  Engine engine;
  ModuleContext context{Store::get(), engine, engine.sourceTypes()};
  ModuleHost modules;
  modules.start({{"custom", &custom::init, &custom::shutdown}, {"custom_ui", &custom::initUi, &custom::shutdownUi}},
                context);
  EXPECT_TRUE(inputTypeHas("Custom", SourceCap::Live));
  EXPECT_TRUE(inputTypeHas("Custom", SourceCap::ReportsSound));
  test::customInput({{"script", "example:invert.py"}});
  // Without a compositor the engine does not follow the production; the
  // source is built as its sync would.
  engine.sources().createSource(*Store::get().input("cu"));
  // The script runs in a process of its own, so its start is awaited for up to 30 seconds; a
  // failure prints the script's error.
  ASSERT_TRUE(test::waitFor([] { return custom::Hub::get().status("cu").state == "running"; }, 30000))
      << custom::Hub::get().status("cu").error;
  const long long first = custom::hostPid("cu");
  EXPECT_GT(first, 0);
  // The script declared "amount": CustomSet stores it in the parameters.
  engine.functions().execute(makeCall("CustomSet", "", "amount=0.25"));
  EXPECT_EQ(custom::paramsOf("cu")["values"]["amount"], 0.25);
  // A reload starts a new process.
  engine.functions().execute(makeCall("CustomReload", "Fx"));
  // The process number can be 0 while no process is up, so being different from the first one is
  // not enough.
  EXPECT_TRUE(test::waitFor([&] {
    return custom::hostPid("cu") > 0 && custom::hostPid("cu") != first;
  }, 30000));
  const HttpReply reply = HttpRouteRegistry::dispatch("custom", HttpRequest{});
  EXPECT_EQ(reply.contentType, "application/json");
  EXPECT_NE(reply.body.find("\"controls\""), std::string::npos);
  engine.sources().disposeSource("cu", false);
  EXPECT_EQ(custom::Hub::get().status("cu").revision, 0u);  // dropped with its source
  // Stopped before the engine leaves scope, since the modules were started with references to it.
  modules.stop();
}


TEST(CustomModule, AStoppedModuleLeavesNoWayToItsGoneEngine) {
  test::freshProduction();
  {
    Engine engine;
    ModuleContext context{Store::get(), engine, engine.sourceTypes()};
    ModuleHost modules;
    modules.start({{"custom", &custom::init, &custom::shutdown}}, context);
    modules.stop();
  }
  test::customInput({});
  // The functions still find the input, but no source of the gone engine.
  EXPECT_EQ(custom::hostPid("cu"), 0);
  EXPECT_NO_THROW(custom::runFunction("CustomReload", "", ""));
}

TEST(CustomModule, RegistersItsPagesAndFeedsPortsFromNamedOutputs) {
  test::freshProduction();
  Engine engine;
  ModuleContext context{Store::get(), engine, engine.sourceTypes()};
  ModuleHost modules;
  modules.start({{"custom", &custom::init, &custom::shutdown}, {"custom_ui", &custom::initUi, &custom::shutdownUi}},
                context);
  const auto page = std::find_if(InputPageRegistry::list().begin(), InputPageRegistry::list().end(),
                                 [](const InputPage& p) { return p.name == "Custom (Python)"; });
  // Stops the test here if the page is missing, as the next line reads through the iterator.
  ASSERT_NE(page, InputPageRegistry::list().end());
  EXPECT_EQ(page->icon, "grid");
  EXPECT_EQ(inputSelectPage("Custom"), "Custom (Python)");
  InputState colour;
  colour.type = "Colour";
  InputState customInput;
  customInput.type = "Custom";
  const auto tab = std::find_if(InputSettingsTabRegistry::list().begin(), InputSettingsTabRegistry::list().end(),
                                [](const InputSettingsTab& t) { return t.name == "Custom"; });
  ASSERT_NE(tab, InputSettingsTabRegistry::list().end());
  // The tab list is shared by all input types, so the tab itself has to say which inputs it
  // belongs to.
  EXPECT_TRUE(tab->applies(customInput));
  EXPECT_FALSE(tab->applies(colour));
  // The card's entry opens the Input Settings window on the tab.
  std::pair<std::string, QString> opened;
  // A recorder takes the place of the window. It writes to a local variable, so it is taken out
  // again right after the menu entry has run.
  UiCatalog::openInputSettings() = [&](const std::string& key, const QString& name) { opened = {key, name}; };
  for (const InputMenuEntry& entry : InputMenuRegistry::list())
    if (entry.label == "Custom Settings…" && entry.visible(customInput)) entry.action("cu");
  UiCatalog::openInputSettings() = nullptr;
  EXPECT_EQ(opened, (std::pair<std::string, QString>{"cu", "Custom"}));

  // A picture port fed from "Output 2" shows what the outputs name by it.
  std::vector<std::string> asked;
  // Stands in for the lookup of an output's content, notes each name asked for and answers with a
  // multiview.
  Catalog::outputViewKind() = [&](const std::string& name) {
    asked.push_back(name);
    ViewKind view;
    view.kind = ViewKind::kMultiView;
    return view;
  };
  // An assignment is filed under kind and name, so "video:in" feeds the video port called "in".
  test::customInput({{"ports", json::array({{{"name", "in"}, {"kind", "video"}}})},
                     {"assign", {{"video:in", "Output 2"}}}});
  engine.sources().createSource(*Store::get().input("cu"));
  // No wait is needed: the name has been looked up by the time createSource returns.
  EXPECT_NE(std::find(asked.begin(), asked.end(), "Output 2"), asked.end());
  engine.sources().disposeSource("cu", false);
  // The hook holds a reference to a local list, so it is cleared before the test ends, after the
  // source that could call it is gone.
  Catalog::outputViewKind() = nullptr;
  modules.stop();
}

}  // namespace
}  // namespace brv
