// The descriptors features register: every catalog name is either run by a
// handler or marked "not built yet", and a source type's flags reach every
// question about its inputs.
#include <gtest/gtest.h>

#include "app/store.h"
#include "engine/catalog/catalog_restore_point.h"
#include "engine/catalog/function_catalog.h"
#include "engine/catalog/unbuilt_functions.h"
#include "engine/engine.h"
#include "engine/sources/source.h"
#include "engine_test_support.h"
#include "state/input_state.h"
#include "state/production_records.h"
#include "state/production_state.h"
#include "state/vocab/input_types.h"

namespace brv {
namespace {

TEST(FunctionDescriptors, EveryCatalogNameHasAHandlerOrANotBuiltMark) {
  Engine engine;  // attaches the engine's own handlers
  int handled = 0;
  for (const FunctionDef& def : functions()) {
    SCOPED_TRACE(def.name);
    EXPECT_NE(static_cast<bool>(def.handler), def.notBuilt.has_value());
    EXPECT_EQ(def.owner.empty(), !def.handler);
    if (def.handler) ++handled;
  }
  EXPECT_GT(handled, 0);
  const FunctionDef* cut = findFunction("cut");
  ASSERT_NE(cut, nullptr);
  EXPECT_EQ(cut->owner, "switching");
  EXPECT_TRUE(cut->takes("Mix"));
  EXPECT_EQ(findFunction("StartRecording")->notBuilt, NotBuiltAnswer::NotAvailable);
  // A catalog name of no module that has no handler yet answers "not found".
  for (const FunctionDef& def : functions())
    if (def.notBuilt && !unbuiltModuleAnswer(def.name)) {
      SCOPED_TRACE(def.name);
      EXPECT_EQ(def.notBuilt, NotBuiltAnswer::NotFound);
    }
}

TEST(FunctionDescriptors, AHandlerJoinsABuiltinNameOnceAndKeepsItsCatalogText) {
  FunctionCatalogRestorePoint restore;  // the handlers below capture this test's locals
  // A built-in name that no handler of this program runs: an engine made
  // earlier has brought its own handlers to the names it runs, and the
  // first handler a name gets keeps it.
  const FunctionDef* before = findFunction("StartRecording");
  ASSERT_NE(before, nullptr);
  ASSERT_TRUE(before->notBuilt.has_value());
  const std::string help = before->help;
  const std::string category = before->category;
  const size_t count = functions().size();
  int runs = 0;
  FunctionDef first;
  first.name = "startrecording";
  first.category = "Other";
  first.help = "Other help";
  first.owner = "outputs";
  first.handler = [&](Engine&, const CallArgs&) { ++runs; };
  FunctionDef second = first;
  second.owner = "late";
  registerFunctions("Audio", {first, second});

  const FunctionDef* def = findFunction("StartRecording");
  EXPECT_EQ(functions().size(), count);
  EXPECT_EQ(def->name, "StartRecording");
  EXPECT_EQ(def->category, category);
  EXPECT_EQ(def->help, help);
  EXPECT_EQ(def->owner, "outputs");
  EXPECT_FALSE(def->notBuilt.has_value());
  test::resetProduction();
  Engine engine;
  engine.functions().execute(makeCall("STARTRECORDING"));
  EXPECT_EQ(runs, 1);
}

TEST(FunctionDescriptors, FamiliesRunTheirCatalogNamesUntilAModuleBringsItsOwn) {
  test::resetProduction();
  Engine engine;
  for (const auto& [name, owner] : {std::pair{"SetLayer3Zoom", "picture"}, {"BusAAudioOn", "audio"},
                                    {"AudioPluginOn", "audio"}, {"PTZMoveLeft", "ptz"}}) {
    SCOPED_TRACE(name);
    const FunctionDef* def = findFunction(name);
    ASSERT_NE(def, nullptr);
    EXPECT_TRUE(def->handler);
    EXPECT_FALSE(def->notBuilt.has_value());
    EXPECT_EQ(def->owner, owner);
  }
  engine.functions().execute(makeCall("BusAAudioOff"));
  EXPECT_TRUE(Store::get().production.audio.bus('A')->muted);

  FunctionCatalogRestorePoint restore;  // the family's handler again after this test
  int runs = 0;
  FunctionDef own;
  own.name = "BusAAudioOn";
  own.owner = "mixer";
  own.handler = [&](Engine&, const CallArgs&) { ++runs; };
  registerFunctions("Audio", {own});
  EXPECT_EQ(findFunction("BusAAudioOn")->owner, "mixer");
  engine.functions().execute(makeCall("BusAAudioOn"));
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(Store::get().production.audio.bus('A')->muted);
}

class NullSource : public Source {
 public:
  explicit NullSource(const InputState& in) : Source(in) {}
};

TEST(SourceTypeDescriptors, RegisteringATypeDefinesItsFlagsAndBuildsItsSources) {
  Engine engine;
  // A type's flags stay for the life of the process (see the end): a run of
  // this test again in the same process registers a type of a new name.
  static int run = 0;
  const std::string probe = "DescriptorProbe" + std::to_string(++run);
  EXPECT_TRUE(inputTypeHas(probe, SourceCap::Video));
  EXPECT_FALSE(inputTypeHas(probe, SourceCap::Audio));
  int built = 0;
  engine.sourceTypes().add({probe, SourceCap::Audio | SourceCap::Live, [&](const InputState& in) {
                              ++built;
                              return std::make_unique<NullSource>(in);
                            }});
  EXPECT_TRUE(inputTypeHas(probe, SourceCap::Audio));
  EXPECT_TRUE(inputTypeHas(probe, SourceCap::Live));
  EXPECT_FALSE(inputTypeHas(probe, SourceCap::Video));

  InputState in;
  in.key = "probe";
  in.type = probe;
  EXPECT_NE(engine.sources().buildSource(in), nullptr);
  EXPECT_EQ(built, 1);

  // A built-in type registered without flags keeps those of the type table.
  engine.sourceTypes().add({"Camera", std::nullopt, nullptr});
  EXPECT_TRUE(inputTypeHas("Camera", SourceCap::FrameQueue));
  in.type = "Camera";
  EXPECT_EQ(engine.sources().buildSource(in), nullptr);

  engine.sourceTypes().remove(probe);
  in.type = probe;
  EXPECT_EQ(engine.sources().buildSource(in), nullptr);
  EXPECT_TRUE(inputTypeHas(probe, SourceCap::Audio));
}

}  // namespace
}  // namespace brv
