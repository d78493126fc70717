#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "app/store.h"
#include "engine/catalog/function_engine.h"
#include "engine/engine.h"
#include "engine/engine_test_support.h"
#include "engine/module.h"
#include "engine/sources/source_manager.h"
#include "outputs/netvideo/ndi/ndi_discovery.h"
#include "outputs/netvideo/ndi/ndi_functions.h"
#include "outputs/netvideo/ndi/ndi_module.h"
#include "outputs/netvideo/ndi/ndi_source.h"
#include "standin_fixture.h"
#include "standin_wire.h"
#include "state/vocab/input_types.h"

using namespace brv;

namespace {

// The ndi module started as the application starts it, against the
// stand-in runtime, with calls run through the engine.
class NdiFunctions : public ::testing::Test {
 protected:
  void SetUp() override {
    test::useStandin(announcements);
    test::resetProduction();
    modules.start({{"ndi", &ndi::init, &ndi::shutdown}}, context);
  }
  void TearDown() override { modules.stop(); }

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

std::string host(const std::string& name) { return standin::hostName() + " (" + name + ")"; }

}  // namespace

// Index text: from 1, anything unreadable or below 2 is the first source;
// past the list, an error naming the count, and nothing changes.
TEST_F(NdiFunctions, SelectByIndex) {
  test::TestSender b("bravo"), a("Alpha");
  const std::vector<std::string> found{host("Alpha"), host("bravo")};
  ASSERT_TRUE(test::waitFor([&] { return ndiSources() == found; }));
  test::addInput("n", "NDI", "NDI");
  struct Case {
    const char* value;
    std::string answer, label;
  } cases[] = {
      {"2", "ok", host("bravo")}, {"0", "ok", host("Alpha")},  {" +2", "ok", host("bravo")},
      {"-3", "ok", host("Alpha")}, {"", "ok", host("Alpha")},   {"abc", "ok", host("Alpha")},
      {"3", "NDI source index out of range (2 sources found)", host("Alpha")},
      {"99", "NDI source index out of range (2 sources found)", host("Alpha")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run("NDISelectSourceByIndex", "n", c.value), c.answer) << c.value;
    EXPECT_EQ(label("n"), c.label) << c.value;
  }
}

// The title follows the source while the operator has not renamed it.
TEST_F(NdiFunctions, SelectByNameAndTitles) {
  test::addInput("n", "NDI", "NDI");
  EXPECT_EQ(run("NDISelectSourceByName", "n"), "Value (NDI source name) is required");
  EXPECT_EQ(run("NDISelectSourceByName", "n", "HOST (One)"), "ok");
  EXPECT_EQ(Store::get().input("n")->title, "HOST (One)");
  EXPECT_EQ(run("NDISelectSourceByName", "n", "HOST (Two)"), "ok");
  EXPECT_EQ(Store::get().input("n")->title, "HOST (Two)");
  Store::get().input("n")->title = "Stage left";
  EXPECT_EQ(run("NDISelectSourceByName", "n", "HOST (Three)"), "ok");
  EXPECT_EQ(Store::get().input("n")->title, "Stage left");
  EXPECT_EQ(label("n"), "HOST (Three)");
}

// Calls whose target is not an NDI input keep the engine's answer; a
// command without a connected source says so.
TEST_F(NdiFunctions, TargetsAndCommands) {
  test::addInput("c", "Green", "Colour");
  test::addInput("d", "Desk", "NDI").source.desktopSourceId = "screen:0";
  const InputState desktop = *Store::get().input("d");
  const std::string needs = " needs an NDI input (Input parameter or the Preview input)";
  EXPECT_EQ(run("NDICommand", "c", "<x/>"), "NDICommand" + needs);
  EXPECT_EQ(run("NDIStartRecording", "d"), "NDIStartRecording" + needs);
  test::addInput("n", "NDI", "NDI");
  EXPECT_EQ(run("NDICommand", "n", "<x/>"), "NDI command could not be sent (source not connected)");
  EXPECT_TRUE(inputTypeHas("NDI", SourceCap::Live));
  EXPECT_FALSE(engine.sourceTypes().build(desktop));  // a desktop capture, not a receiver
}

// With VISCA over NDI on, a camera command goes to the host of the
// source's address on port 52381, with the Value as the speed; names of the
// virtual camera never do.
TEST_F(NdiFunctions, CameraCommandsGoOverViscaToTheSourcesHost) {
  std::vector<std::string> sent;
  ndi::viscaSender() = [&](const std::string& host, int port, const std::string& function, double speed) {
    sent.push_back(host + ":" + std::to_string(port) + " " + function + " " + std::to_string(speed));
    return true;
  };
  Store::get().settings.options.viscaOverNdi = true;
  test::TestSender cam("Cam");
  ASSERT_TRUE(test::waitFor([] { return ndi::urlOf(host("Cam")) == "127.0.0.1:5961"; }));
  test::addInput("n", "Cam", "NDI").source.deviceLabel = host("Cam");
  EXPECT_EQ(run("PTZMoveUp", "n", "0.25"), "ok");
  run("PTZVirtualInputMoveUp", "n", "0.25");
  Store::get().input("n")->ptz = PtzState{};
  Store::get().input("n")->ptz->deviceType = "PTZ Optics";  // a protocol of its own
  run("PTZMoveDown", "n");
  ndi::viscaSender() = nullptr;
  EXPECT_EQ(sent, std::vector<std::string>{"127.0.0.1:52381 PTZMoveUp 0.250000"});
}
