/*
 * Calls the fullscreen, snapshot and recording log functions by name and checks the text they
 * return and the state they leave behind. The fixture looks each function up in the list from
 * recordingFunctions and runs its handler against the shared Store and Outputs, so calls within a
 * test build on one another.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "app/store.h"
#include "engine/engine.h"
#include "engine/catalog/function_engine.h"
#include "outputs/manager/outputs.h"
#include "outputs/record/recording_functions.h"
#include "state/api_error.h"
#include "state/settings_display_outputs.h"
#include "engine/engine_test_support.h"
#include "test_support.h"

using namespace brv;

namespace {

// Runs one of the recording functions' handlers as the engine would.
class OutputFunctions : public ::testing::Test {
 protected:
  // The store outlives each test, so the recording folder is pointed at this fixture's own
  // temporary directory.
  void SetUp() override {
    test::resetProduction();
    Store::get().settings.recording.folder = dir.path().toStdString();
    defs = recordingFunctions(Outputs::get());
  }
  // Turns the outcome into text: "ok", the message of an ApiError, or "not found" for an unknown
  // name. Other exceptions pass through and fail the test. Without inputText the handler gets a
  // null input.
  std::string run(const std::string& name, const std::string& value = "", const std::string& inputText = "") {
    FunctionCall call = makeCall(name, inputText, value);
    InputState* input = inputText.empty() ? nullptr : engine.resolve(inputText, false);
    const CallArgs args{call, name, "main", value, input};
    for (const auto& d : defs)
      if (d.name == name) {
        try {
          d.handler(engine, args);
        } catch (const ApiError& e) {
          return e.what();
        }
        return "ok";
      }
    return "not found";
  }

  QTemporaryDir dir;
  Engine engine;
  std::vector<FunctionDef> defs;
};

}  // namespace

TEST_F(OutputFunctions, FullscreenNumbersAndSources) {
  auto& slots = Store::get().settings.display.fullscreen;
  slots.assign(4, FullscreenOutput{});
  // Slot 0 keeps its default display, so it is the one that can open.
  for (size_t i = 1; i < 4; ++i) slots[i].display = "None";
  // The whole Value is the number: "1st" or "2x" names none.
  for (const char* bad : {"0", "5", "abc", "-1", "1st", "2x", "0x1"})
    EXPECT_EQ(run("FullscreenOn", bad), "Fullscreen number must be 1-4") << bad;
  // Blanks around the number are no part of it.
  EXPECT_EQ(run("Fullscreen", " 1 "), "ok");
  // The function's Value counts from 1, the Outputs call from 0.
  EXPECT_TRUE(Outputs::get().fullscreenOpen(0));
  // One open already stays as it is: its window is not made again.
  const auto* window = Outputs::get().fullscreenWindow(0);
  EXPECT_EQ(run("FullscreenOn", "1"), "ok");
  EXPECT_EQ(run("FullscreenOn"), "ok");
  EXPECT_EQ(Outputs::get().fullscreenWindow(0), window);
  EXPECT_EQ(run("FullscreenOff"), "ok");
  EXPECT_FALSE(Outputs::get().fullscreenOpen(-1));

  test::addInput("a", "Red");
  test::addInput("b", "Blue");
  test::addInput("c", "Green");
  // With no Value the input itself is stored by number: Green was added third, so Input3. A
  // function name without a number means the first slot.
  EXPECT_EQ(run("SetOutputFullscreen", "", "Green"), "ok");
  EXPECT_EQ(slots[0].source, "Input3");
  // The name matches no input, so "Input" falls back to Input1.
  EXPECT_EQ(run("SetOutputFullscreen4", "Input", "nobody"), "ok");
  EXPECT_EQ(slots[3].source, "Input1");
  EXPECT_EQ(run("SetOutputFullscreen2", "MultiView2"), "ok");
  EXPECT_EQ(slots[1].source, "MultiView2");
  EXPECT_EQ(run("SetOutputFullscreen3"), "ok");
  EXPECT_EQ(slots[2].source, "Output");
}

TEST_F(OutputFunctions, SnapshotInputAndTheRecordingLog) {
  EXPECT_EQ(run("SnapshotInput", "x.png", "nobody"), "Input not found");
  EXPECT_EQ(run("WriteDurationToRecordingLog", "not recording"), "ok");
  const QString log = dir.filePath("recording log.txt");
  EXPECT_FALSE(QFile::exists(log));
  auto& status = Store::get().production.outputStatus;
  status.recording = true;
  // 3,725,000 ms are 3600 + 120 + 5 seconds, hence 01:02:05. The file holds only this line because
  // the earlier call, made while not recording, wrote nothing.
  status.recordingStart = QDateTime::currentMSecsSinceEpoch() - 3'725'000.0;
  EXPECT_EQ(run("WriteDurationToRecordingLog", "goal"), "ok");
  EXPECT_EQ(test::readFile(log), "01:02:05 goal\n");
}
