#include <gtest/gtest.h>

#include "custom_test_support.h"
#include "engine/engine.h"
#include "engine/module.h"
#include "engine/sources/source_manager.h"
#include "net/http/route_registry.h"
#include "sources/custom/custom_module.h"
#include "sources/custom/custom_source.h"
#include "sources/custom/status_hub.h"
#include "state/function_call.h"
#include "state/vocab/input_types.h"

namespace brv {
namespace {

TEST(CustomModule, AnInputRunsItsScriptAndFunctionsReachIt) {
  test::freshProduction();
  Engine engine;
  ModuleContext context{Store::get(), engine, engine.sourceTypes()};
  ModuleHost modules;
  modules.start({{"custom", &custom::init, &custom::shutdown}}, context);
  EXPECT_TRUE(inputTypeHas("Custom", SourceCap::Live));
  EXPECT_TRUE(inputTypeHas("Custom", SourceCap::ReportsSound));
  test::customInput({{"script", "example:invert.py"}});
  // Without a compositor the engine does not follow the production; the
  // source is built as its sync would.
  engine.sources().createSource(*Store::get().input("cu"));
  ASSERT_TRUE(test::waitFor([] { return custom::Hub::get().status("cu").state == "running"; }, 30000))
      << custom::Hub::get().status("cu").error;
  const long long first = custom::hostPid("cu");
  EXPECT_GT(first, 0);
  // The script declared "amount": CustomSet stores it in the parameters.
  engine.functions().execute(makeCall("CustomSet", "", "amount=0.25"));
  EXPECT_EQ(custom::paramsOf("cu")["values"]["amount"], 0.25);
  // A reload starts a new process.
  engine.functions().execute(makeCall("CustomReload", "Fx"));
  EXPECT_TRUE(test::waitFor([&] {
    return custom::hostPid("cu") > 0 && custom::hostPid("cu") != first;
  }, 30000));
  const HttpReply reply = HttpRouteRegistry::dispatch("custom", HttpRequest{});
  EXPECT_EQ(reply.contentType, "application/json");
  EXPECT_NE(reply.body.find("\"controls\""), std::string::npos);
  engine.sources().disposeSource("cu", false);
  EXPECT_EQ(custom::Hub::get().status("cu").revision, 0u);  // dropped with its source
  modules.stop();
}

}  // namespace
}  // namespace brv
