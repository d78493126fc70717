/*
 * Checks the External window's status text and its Start/Stop button against state planted in
 * shared objects. One test fills the renderer registry, the settings and the virtual camera flags,
 * then reads the HTML from externalInfoText() line by line. The other registers its own start and
 * stop functions, clicks the button and calls refresh() to see when label and text catch up with
 * the running flag.
 */
#include <gtest/gtest.h>

#include <QLabel>

#include "engine/catalog/catalog_restore_point.h"
#include "app/store.h"
#include "engine/catalog/function_catalog.h"
#include "engine/engine.h"
#include "engine/engine_test_support.h"
#include "outputs/external/external_registry.h"
#include "test_support.h"
#include "ui/kit/button.h"
#include "ui/outputs/external_info.h"
#include "ui/outputs/window_services.h"

using namespace brv;

namespace {

// The registry is shared by the whole process, so it is emptied before and after each test: fake
// renderers neither meet earlier entries nor stay behind for later tests.
class ExternalWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    test::resetProduction();
    ExternalRendererRegistry::entries().clear();
  }
  void TearDown() override { ExternalRendererRegistry::entries().clear(); }
};

}  // namespace

TEST_F(ExternalWindow, RendererAndCameraLines) {
  EXPECT_TRUE(externalInfoText().startsWith(
      "<p><b>Status:</b> <span style='color:#8A939C'>Stopped</span></p><p style='color:#8A939C'>External 1-4"));

  // A fake renderer: devices "fake:*", reporting for output 1 only; another
  // entry owns "quiet" and reports nothing.
  ExternalRendererRegistry::add({{}, [](const std::string& d) { return d.rfind("fake:", 0) == 0; }, {}, {},
                                 [](int index) { return index == 1 ? std::string("playing 1080p <50>") : ""; }});
  ExternalRendererRegistry::add({{}, [](const std::string& d) { return d == "quiet"; }, {}, {}, {}});
  auto& outputs = Store::get().settings.external.outputs;
  outputs.resize(5);
  // Slot 0 is "quiet", whose entry has no report function, so its line falls back to "stopped".
  // "None" and the empty name give no line, and neither does slot 4: its device matches the fake
  // renderer, but the text ends at External 4.
  const std::string devices[] = {"quiet", "fake:a", "None", "", "fake:e"};
  for (size_t i = 0; i < 5; ++i) {
    outputs[i].renderer = true;
    outputs[i].device = devices[i];
    // The flag is set against the expected result: slot 0 has it on and reads stopped, slot 1 has
    // it off and reads playing. The state shown therefore comes from the renderer's report.
    outputs[i].videoStreaming = i != 1;
  }
  Store::get().settings.outputs.slots.resize(2);
  Store::get().settings.outputs.slots[0].source = "Output";
  Store::get().settings.outputs.slots[1].source = "Input 3";
  Store::get().production.outputStatus.virtualCameras = {false, false, true, false};
  const QString text = externalInfoText();
  EXPECT_TRUE(text.contains("<p><b>External</b> (External Renderer): <span style='color:#8A939C'>stopped \u2014 quiet"
                            "</span> &nbsp; Source: Output 1 (Output)</p>"));
  // The reported "<50>" must arrive escaped, or the rich text would take it for a tag.
  EXPECT_TRUE(text.contains("<p><b>External 2</b> (External Renderer): <span style='color:#FF5252'>playing 1080p "
                            "&lt;50&gt;</span> &nbsp; Source: Output 2 (Input 3)</p>"));
  EXPECT_FALSE(text.contains("External 3</b>") || text.contains("External 4</b>") || text.contains("External 5"));
  EXPECT_TRUE(text.contains("<b>Brivane Video 3</b> (virtual camera): <span style='color:#FF5252'>running"));
  EXPECT_TRUE(text.contains("<b>Brivane Video 4</b> (virtual camera): <span style='color:#8A939C'>stopped"));
  EXPECT_FALSE(text.contains("Brivane Video 2</b>") || text.contains("Brivane Video 5"));
  EXPECT_TRUE(text.endsWith("Settings \u25b8 Outputs / NDI / OMT / SRT.</p>"));
}

TEST_F(ExternalWindow, StartStopFollowsTheFlagAndTheTextIsSetOnlyWhenChanged) {
  Engine engine;
  outputwindows::setEngine(&engine);
  FunctionCatalogRestorePoint restore;  // the functions below capture this test's locals
  std::vector<std::string> calls;
  FunctionDef start{"StartExternal", "", "", {}, "test", [&calls](Engine&, const CallArgs&) { calls.push_back("start"); }};
  FunctionDef stop{"StopExternal", "", "", {}, "test", [&calls](Engine&, const CallArgs&) { calls.push_back("stop"); }};
  registerFunctions("Output", {start, stop});
  ExternalInfo window;
  EXPECT_EQ(window.startStop()->text(), "Start");
  Store::get().production.outputStatus.external = true;  // the label follows only at the next refresh
  // The label still says "Start" here, yet "stop" is called: the click goes by the flag at that
  // moment, not by the label.
  window.startStop()->click();
  EXPECT_EQ(calls, (std::vector<std::string>{"stop"}));
  auto* label = window.findChild<QLabel*>();
  label->setSelection(0, 4);
  window.refresh();
  EXPECT_EQ(window.startStop()->text(), "Stop");
  EXPECT_TRUE(window.startStop()->isLive());
  EXPECT_TRUE(window.text().contains("Running"));
  // Setting a new text on a QLabel drops its selection, so a selection that survives refresh()
  // shows that the text was not set again.
  label->setSelection(0, 4);
  window.refresh();  // nothing changed: the selection stays
  EXPECT_TRUE(label->hasSelectedText());
  // The engine is a local of this test, so the shared pointer to it is cleared before it goes out
  // of scope.
  outputwindows::setEngine(nullptr);
}
