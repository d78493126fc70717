// Modules start in list order and stop in reverse, each once.
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/engine.h"
#include "engine/module.h"
#include "engine_test_support.h"

namespace brv {
namespace {

struct ModuleHostTest : ::testing::Test {
  void SetUp() override { test::resetProduction(); }

  Module logged(const std::string& name) {
    return {name, [this, name](ModuleContext&) { log.push_back("init " + name); },
            [this, name] { log.push_back("shutdown " + name); }};
  }

  Engine engine;
  ModuleContext context{Store::get(), engine, engine.sourceTypes()};
  std::vector<std::string> log;
};

TEST_F(ModuleHostTest, StartsInListOrderAndStopsInReverseOnce) {
  ModuleHost host;
  Module quiet{"quiet", [this](ModuleContext&) { log.push_back("init quiet"); }, {}};
  host.start({logged("titles"), quiet, logged("net")}, context);
  EXPECT_EQ(host.started(), (std::vector<std::string>{"titles", "quiet", "net"}));
  host.stop();
  host.stop();
  EXPECT_EQ(log, (std::vector<std::string>{"init titles", "init quiet", "init net",
                                           "shutdown net", "shutdown titles"}));
  EXPECT_TRUE(host.started().empty());
}

TEST_F(ModuleHostTest, AFailingInitEndsTheRunAndTheStartedOnesStillStop) {
  struct Case {
    const char* label;
    Module broken;
  };
  const Case cases[] = {
      {"throws", {"failing", [](ModuleContext&) { throw std::runtime_error("cannot start"); }, {}}},
      {"empty", {"empty", {}, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    log.clear();
    ModuleHost host;
    EXPECT_ANY_THROW(host.start({logged("before"), c.broken, logged("after")}, context));
    EXPECT_EQ(host.started(), (std::vector<std::string>{"before"}));
    host.stop();
    EXPECT_EQ(log, (std::vector<std::string>{"init before", "shutdown before"}));
  }
}

TEST_F(ModuleHostTest, TheContextReachesTheStoreTheEngineAndTheRegistries) {
  ModuleHost host;
  host.start({{"probe",
               [&](ModuleContext& c) {
                 EXPECT_EQ(&c.store, &Store::get());
                 EXPECT_EQ(&c.engine, &engine);
                 EXPECT_EQ(&c.sourceTypes, &engine.sourceTypes());
                 log.push_back("init probe");
               },
               {}}},
             context);
  EXPECT_EQ(log, (std::vector<std::string>{"init probe"}));
}

}  // namespace
}  // namespace brv
