/*
 * Drives the camera control window through its real widgets and checks the text it passes to the
 * DeckLinkCameraControl function. A recording handler registered under that name appends each
 * value to one list, which must be cleared and in place before a control is moved. Slider changes
 * arrive after a delay, so the test waits for them, while buttons and the typed line are checked
 * at once. The chooser's current camera is put in front of each command.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include "app/store.h"
#include "sdi/decklink/ui/camera_control.h"
#include "engine/catalog/function_catalog.h"
#include "engine/engine.h"
#include "engine/engine_test_support.h"
#include "sdi/data/controls.h"
#include "test_support.h"

using namespace brv;

namespace {

// One list for the whole process, so that the handler and the test see the same entries.
std::vector<std::string>& sent() {
  static std::vector<std::string> list;
  return list;
}

void recordCameraControl() {
  sent().clear();  // what an earlier run in this process sent
  FunctionDef def;
  def.name = "DeckLinkCameraControl";
  def.parameters = {"Value"};
  def.owner = "test";
  def.handler = [](Engine&, const CallArgs& args) { sent().push_back(args.value); };
  registerFunctions("SDI", {def});
}

}  // namespace

TEST(DeckLinkCameraControl, ControlsSendTheirValues) {
  test::resetProduction();
  test::addInput("a", "Cam A", "DeckLink");
  test::addInput("b", "Cam B", "DeckLink");
  sdidata::setCameraOf("a", 3);
  sdidata::setCameraOf("b", 3);
  recordCameraControl();
  Engine::get();
  decklink::openCameraControl(Engine::get(), 1);
  QWidget* window = decklink::cameraControlWindow();
  ASSERT_TRUE(window);
  decklink::openCameraControl(Engine::get(), 5);  // raises the open window
  EXPECT_EQ(decklink::cameraControlWindow(), window);
  auto* chooser = window->findChild<QComboBox*>("cameraChooser");
  EXPECT_EQ(chooser->currentData().toString(), "1");
  // Entry 0 is "All", so the index equals the camera number. Both inputs are set to camera 3, and
  // the entry lists each with its input number.
  EXPECT_EQ(chooser->itemText(3), QString::fromUtf8("Camera 3 \u2014 1 Cam A \u2014 2 Cam B"));
  EXPECT_TRUE(sent().empty());  // nothing goes out on opening

  window->findChild<QSlider*>("cameraIris")->setValue(499);
  // The second move comes before the first was sent, so only the latest position goes out: one
  // entry, 0.500, and none for 499.
  window->findChild<QSlider*>("cameraIris")->setValue(500);
  ASSERT_TRUE(test::waitFor([] { return !sent().empty(); }));
  EXPECT_EQ(sent(), std::vector<std::string>{"1 Iris 0.500"});

  chooser->setCurrentIndex(0);
  window->findChild<QSlider*>("cameraGain")->setValue(375);
  window->findChild<QSlider*>("cameraLift")->setValue(550);
  // Each slider keeps its own waiting value; moving the second does not replace the first.
  ASSERT_TRUE(test::waitFor([] { return sent().size() == 3; }));
  EXPECT_EQ(sent()[1], "All Gain 6.0");
  EXPECT_EQ(sent()[2], "All Lift 0,0,0,0.050");

  chooser->setCurrentIndex(1);
  for (QPushButton* b : window->findChildren<QPushButton*>())
    if (b->text() == "Auto Focus") b->click();
  EXPECT_EQ(sent().back(), "1 AutoFocus");
  EXPECT_EQ(window->findChild<QLabel*>("cameraResult")->text(), "Sent: DeckLinkCameraControl 1 AutoFocus");
  auto* line = window->findChild<QLineEdit*>("cameraLine");
  line->setText("  ISO 800 ");
  // Stands for pressing Enter. The line is trimmed and gets the chosen camera in front, but is
  // otherwise passed on as typed.
  Q_EMIT line->returnPressed();
  EXPECT_EQ(sent().back(), "1 ISO 800");
  line->setText("Zebra");
  Q_EMIT line->returnPressed();
  EXPECT_EQ(sent().back(), "1 Zebra");
  delete window;
}
