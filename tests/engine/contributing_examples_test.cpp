// The examples CONTRIBUTING.md quotes. Each block between "example:" and
// "end of example" appears there word for word (the last test checks it),
// so the guide's code always builds and runs.
#include <gtest/gtest.h>

#include <QFile>

#include "engine/catalog/function_catalog.h"
#include "engine/catalog/function_engine.h"
#include "engine/engine.h"
#include "engine/module.h"
#include "engine/sources/source.h"
#include "engine/switching/switcher.h"
#include "state/input_state.h"
#include "state/production_state.h"
#include "state/vocab/input_types.h"

// example: a module's header
namespace brv {
struct ModuleContext;
}

namespace brv::stopwatch {

// Starts the module: its source type and named functions. src/modules.cpp
// lists init and shutdown; nothing else of the module is called by name.
void init(ModuleContext& context);
void shutdown();

}  // namespace brv::stopwatch
// end of example

// example: a source type
namespace brv::stopwatch {

// The source of a "Stopwatch" input: live pictures, no sound.
class StopwatchSource : public Source {
 public:
  explicit StopwatchSource(const InputState& input) : Source(input) {}
  bool live() const override { return true; }
};

SourceType sourceType() {
  return {"Stopwatch", SourceCap::Video | SourceCap::Live,
          [](const InputState& input) { return std::make_unique<StopwatchSource>(input); }};
}

}  // namespace brv::stopwatch
// end of example

// example: a named function
namespace brv::stopwatch {

FunctionDef resetFunction() {
  FunctionDef def;
  def.name = "StopwatchReset";
  def.help = "Restart the stopwatch of the Input.";
  def.parameters = {"Input"};
  def.owner = "stopwatch";
  def.handler = [](Engine& engine, const CallArgs& args) {
    InputState& input = engine.functions().requireInput(args);  // throws "Input not found"
    engine.functions().updateInput(input, [](InputState& in) { in.position = 0; }, true);
  };
  return def;
}

}  // namespace brv::stopwatch
// end of example

// example: an input by its number
namespace brv::stopwatch {

// A handler that needs an input the call does not name looks it up as a
// caller's Input is looked up: by its number in the list, key or title.
FunctionDef cutToFirstFunction() {
  FunctionDef def;
  def.name = "StopwatchCutToFirst";
  def.help = "Cut to input 1.";
  def.owner = "stopwatch";
  def.handler = [](Engine& engine, const CallArgs& args) {
    const InputState& first = engine.functions().requireInput("1");  // throws "Input not found"
    engine.switcher().cut(args.mixContext, first.key);
  };
  return def;
}

}  // namespace brv::stopwatch
// end of example

// example: a module
namespace brv::stopwatch {

void init(ModuleContext& context) {
  context.sourceTypes.add(sourceType());
  context.addFunctions("Input", {resetFunction(), cutToFirstFunction()});
}

void shutdown() {}

}  // namespace brv::stopwatch

// In src/modules.cpp, after the modules it needs:
//   {"stopwatch", &stopwatch::init, &stopwatch::shutdown},
// end of example

// example: a test
#include "engine/engine.h"
#include "engine/engine_test_support.h"
#include "engine/module.h"
#include "state/api_error.h"
#include "state/vocab/input_types.h"

namespace brv {

TEST(StopwatchModule, ResetRestartsTheInputsStopwatch) {
  test::resetProduction();
  Engine engine;
  ModuleContext context{Store::get(), engine, engine.sourceTypes()};
  ModuleHost modules;
  modules.start({{"stopwatch", &stopwatch::init, &stopwatch::shutdown}}, context);

  test::addInput("sw", "Stopwatch 1", "Stopwatch").position = 1200;
  engine.functions().execute(makeCall("stopwatchreset", "Stopwatch 1"));

  EXPECT_EQ(Store::get().input("sw")->position, 0);
  EXPECT_TRUE(inputTypeHas("Stopwatch", SourceCap::Live));
  EXPECT_THROW(engine.functions().execute(makeCall("StopwatchReset", "Nothing")), ApiError);
  engine.functions().execute(makeCall("StopwatchCutToFirst", ""));
  EXPECT_EQ(Store::get().production.active, "sw");
  modules.stop();
}

}  // namespace brv
// end of example

namespace brv {
namespace {

TEST(ContributingExamples, TheGuideQuotesTheseExamplesWordForWord) {
  QFile guide(QString(BRV_SOURCE_DIR) + "/CONTRIBUTING.md");
  QFile self(QString(BRV_SOURCE_DIR) + "/tests/engine/contributing_examples_test.cpp");
  ASSERT_TRUE(guide.open(QIODevice::ReadOnly));
  ASSERT_TRUE(self.open(QIODevice::ReadOnly));
  const QString doc = QString::fromUtf8(guide.readAll());
  const QString code = QString::fromUtf8(self.readAll());
  const QString startMark = QStringLiteral("// example: ");
  const QString endMark = QStringLiteral("// end of example\n");
  int examples = 0;
  for (qsizetype at = code.indexOf(startMark); at >= 0; at = code.indexOf(startMark, at + 1)) {
    if (code.mid(at - 1, 1) == "\"") continue;  // this test's own mark
    const qsizetype body = code.indexOf('\n', at) + 1;
    const qsizetype end = code.indexOf(endMark, body);
    ASSERT_GT(end, body);
    const QString block = code.mid(body, end - body);
    EXPECT_TRUE(doc.contains(QStringLiteral("```cpp\n") + block + QStringLiteral("```")))
        << code.mid(at, body - at).toStdString();
    ++examples;
  }
  EXPECT_EQ(examples, 6);
}

}  // namespace
}  // namespace brv
