/*
 * Drives the DeckLink input and output modules through the engine's function table, with test
 * cards in place of hardware. The fixture resets the production, puts the cards in place and then
 * starts both modules; calls go through run(), which turns the outcome into a string to compare.
 * One test follows how output functions find their target, the other how the genlock choice moves
 * between frame loop and preset. Both change the global Store, so each begins with a reset.
 */
#include <gtest/gtest.h>

#include "app/module_ext.h"
#include "app/store.h"
#include "sdi/decklink/genlock/genlock.h"
#include "sdi/decklink/input/input_module.h"
#include "sdi/decklink/output/output_module.h"
#include "sdi/decklink/output/playout.h"
#include "decklink_fixture.h"
#include "engine/catalog/function_engine.h"
#include "engine/engine.h"
#include "engine/engine_test_support.h"
#include "engine/frame/frame_loop.h"
#include "engine/module.h"
#include "outputs/external/external_registry.h"
#include "sdi/data/sdi_state.h"

using namespace brv;
using nlohmann::json;

namespace {

// The DeckLink modules started as the application starts them, with calls
// run through the engine.
class DeckLinkModules : public ::testing::Test {
 protected:
  void SetUp() override {
    test::resetProduction();
    const json modes = json::parse(R"([
      {"code":"Hp29","name":"1080p29.97","width":1920,"height":1080,"duration":1001,"scale":30000}])");
    // Of the two cards, Out is the one set up for playback, which is why the renderer entry in the
    // first test lists exactly one device.
    test::useCards(test::cards(
        {test::card("Cam"), test::card("Out", {{"play", true}, {"capture", false}, {"modes", modes}})}));
    modules.start({{"decklink_input", &dl::initInput, &dl::shutdownInput},
                   {"decklink_output", &decklink::initOutput, &decklink::shutdownOutput}},
                  context);
  }
  void TearDown() override {
    modules.stop();
    // Counted after the modules have stopped, since a running output holds driver objects;
    // anything above zero here is a reference nobody released.
    EXPECT_EQ(dlsi_live_objects(), 0);
  }
  // Returns "ok" when the call did not throw, otherwise the exception's text. The reply of
  // execute() is dropped, so a stop that changed nothing also reads "ok".
  std::string run(const std::string& name, const std::string& input, const std::string& value = "") {
    try {
      engine.functions().execute(makeCall(name, input, value));
    } catch (const std::exception& e) {
      return e.what();
    }
    return "ok";
  }
  // Declared before context, which is built from it. Members are destroyed in reverse order, so
  // the module host goes before the engine.
  Engine engine;
  ModuleContext context{Store::get(), engine, engine.sourceTypes()};
  ModuleHost modules;
};

}  // namespace

TEST_F(DeckLinkModules, OutputFunctionsFindTheirTargets) {
  EXPECT_EQ(run("DeckLinkOutputStop", ""), "ok");
  EXPECT_EQ(run("DeckLinkOutputStart", ""),
            "No External tab uses a DeckLink device (Settings \u25B8 External Output \u25B8 External Renderer)");
  // A numeric value is an External tab counted from 1, so "3" means outputs[2].
  EXPECT_EQ(run("DeckLinkOutputStop", "", "3"), "DeckLink output not found: 3");
  auto& ext = Store::get().settings.external.outputs;
  ext[1].renderer = true;
  ext[1].device = "decklink:name:Out#1";
  // Tab 3 names the same card with its renderer off, so it is no target and "3" is still not
  // found.
  ext[2].renderer = false;
  ext[2].device = "decklink:name:Out#1";
  EXPECT_EQ(run("DeckLinkOutputStart", "", "3"), "DeckLink output not found: 3");
  // A target may be given by card name as well as by tab number: "Out" and then "2" both reach
  // index 1, so the first call starts it and the second stops it.
  EXPECT_EQ(run("DeckLinkOutputStartStop", "", "Out"), "ok");
  EXPECT_TRUE(decklink::outputRunning(1));
  EXPECT_EQ(sdidata::deviceDirectory().outputStats(1)["frames"], 0);
  EXPECT_EQ(run("DeckLinkOutputStartStop", "", "2"), "ok");
  EXPECT_FALSE(decklink::outputRunning(1));
  // A stop finds what runs, or says that nothing does.
  const auto stop = [this](const char* value) {
    return engine.functions().execute(makeCall("DeckLinkOutputStop", "", value));
  };
  EXPECT_EQ(stop(""), "Nothing changed: no DeckLink output is running");
  EXPECT_EQ(stop("2"), "Nothing changed: the DeckLink output of External 2 is not running");
  EXPECT_EQ(run("DeckLinkOutputStart", "", "2"), "ok");
  // An empty reply means that something was stopped; a text is returned when nothing changed.
  EXPECT_EQ(stop(""), "");
  EXPECT_FALSE(decklink::outputRunning(1));
  // The tab still counts as a DeckLink target, so this fails when the device is looked up, and the
  // error carries the tab's name.
  ext[1].device = "decklink:Gone";
  EXPECT_EQ(run("DeckLinkOutputStart", "", "2"), "External 2: Device not found");

  // The External renderer entry: playback devices only, owned by prefix.
  const auto& entry = ExternalRendererRegistry::entries().back();
  const auto devices = entry.devices();
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0].id, "decklink:name:Out#1");
  // Ownership goes by the case-sensitive prefix alone; no such device needs to exist.
  EXPECT_TRUE(entry.owns("decklink:x"));
  EXPECT_FALSE(entry.owns("DeckLink:x"));
}

TEST_F(DeckLinkModules, GenlockIsSetRememberedAndLetGo) {
  test::addInput("cam", "Camera 1", "DeckLink").source.deviceId = "name:Cam#1";
  test::addInput("file", "Clip", "Video");
  test::addInput("desk", "Desk", "Desktop");
  EXPECT_EQ(run("SetGenlockInput", "file"),
            "Genlock needs a live input (DeckLink, camera, NDI, stream): files play on the output clock");
  EXPECT_EQ(run("SetGenlockInput", "", "nothing"), "Input not found");
  // A desktop source counts as live and is accepted, although the refusal text does not list it.
  EXPECT_EQ(run("SetGenlockInput", "desk"), "ok");
  EXPECT_EQ(engine.frameLoop().clockSource(), "desk");
  EXPECT_EQ(run("SetGenlockInput", "", "Camera 1"), "ok");
  EXPECT_EQ(engine.frameLoop().clockSource(), "cam");
  // The preset holds the input's key, even though the call gave its title.
  EXPECT_EQ(presetExt("genlock"), "cam");
  // Choosing the key that is already set must not mark the production as changed.
  Store::get().production.unsaved = false;
  decklink::setGenlock(engine, "cam");
  EXPECT_FALSE(Store::get().production.unsaved);
  // "Internal" is matched with its exact case; any other spelling is looked up as an input title.
  EXPECT_EQ(run("SetGenlockInput", "", "internal"), "Input not found");
  EXPECT_EQ(run("SetGenlockInput", "", "Internal"), "ok");
  EXPECT_EQ(engine.frameLoop().clockSource(), "");
  EXPECT_EQ(presetExt("genlock"), "");

  // A stored key of a deleted input: the internal clock, the key kept.
  setPresetExt("genlock", "gone", false);
  decklink::restoreGenlock(engine);
  EXPECT_EQ(engine.frameLoop().clockSource(), "");
  EXPECT_EQ(presetExt("genlock"), "gone");
  decklink::setGenlock(engine, "desk");
  // "desk" was added last, so this deletes the input that is the current clock. The stored key
  // must outlive the release.
  Store::get().production.inputs.pop_back();
  decklink::releaseMissingGenlock(engine);
  EXPECT_EQ(engine.frameLoop().clockSource(), "");
  EXPECT_EQ(presetExt("genlock"), "desk");
}
