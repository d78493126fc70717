/*
 * Builds the SDI settings panel without showing it, works its widgets as a user would, and checks
 * what reaches the stored output settings and the engine's functions. recordFunctions() registers
 * handlers under the names the buttons call; they append to the shared calls() list, except the
 * caption one, which throws, so the result label is seen for both success and failure. The list
 * lives as long as the process and is therefore cleared on each registration.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

#include "app/store.h"
#include "sdi/decklink/ui/sdi_section.h"
#include "engine/catalog/function_catalog.h"
#include "engine/engine.h"
#include "engine/engine_test_support.h"
#include "sdi/data/controls.h"
#include "state/api_error.h"

using namespace brv;
using nlohmann::json;

namespace {

template <class T>
T* child(QWidget* w, const char* name) {
  // Gives null when no child has both this type and this object name; most callers dereference the
  // result at once.
  return w->findChild<T*>(name);
}

QPushButton* button(QWidget* w, const QString& text) {
  // The text must match in full, which keeps "Send" apart from "Send Packet".
  for (QPushButton* b : w->findChildren<QPushButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

QCheckBox* checkBox(QWidget* w, const QString& text) {
  for (QCheckBox* b : w->findChildren<QCheckBox*>())
    if (b->text() == text) return b;
  return nullptr;
}

// The SDI functions, replaced by ones that keep the Value they were given.
std::vector<std::string>& calls() {
  static std::vector<std::string> list;
  return list;
}

void recordFunctions() {
  calls().clear();  // what an earlier run in this process called
  std::vector<FunctionDef> defs;
  for (const char* name : {"DeckLinkSpliceStart", "DeckLinkSpliceEnd", "DeckLinkAncSend", "DeckLinkCaption"}) {
    FunctionDef def;
    def.name = name;
    def.parameters = {"Value"};
    def.owner = "test";
    def.handler = [n = std::string(name)](Engine&, const CallArgs& args) {
      // Thrown before the call is recorded, so a caption never appears in calls().
      if (n == "DeckLinkCaption") throw ApiError("No DeckLink output is running (External with a DeckLink renderer)");
      calls().push_back(n + "|" + args.value);
    };
    defs.push_back(def);
  }
  registerFunctions("SDI", defs);
}

}  // namespace

TEST(DeckLinkSdiSection, SettingsWritesAndButtonPayloads) {
  test::resetProduction();
  test::addInput("a", "Cam A", "DeckLink");
  test::addInput("b", "Cam B", "DeckLink");
  recordFunctions();
  Engine::get();
  // The panel has no parent widget, so the test owns it and has to delete it.
  std::unique_ptr<QWidget> panel(decklink::settingsSection(Engine::get()));
  auto* cameras = child<QTableWidget>(panel.get(), "sdiCameras");
  ASSERT_EQ(cameras->rowCount(), 2);
  // Cameras are numbered from 1, so row 1 reads "2".
  EXPECT_EQ(cameras->item(1, 0)->text(), "2 Cam B  (DeckLink)");

  // setChecked() signals only on a change, so this write also shows that the box started out
  // checked.
  checkBox(panel.get(), "Drop frame at 29.97 / 59.94")->setChecked(false);
  EXPECT_EQ(sdidata::outSettings()["dropFrame"], false);

  auto* mode = child<QComboBox>(panel.get(), "sdiTcMode");
  auto* input = child<QComboBox>(panel.get(), "sdiTcInput");
  // Index 1 is the second input, "b". Setting an index in code does not emit the activation
  // signals Qt keeps for user choices, so the test emits them itself.
  input->setCurrentIndex(1);
  mode->setCurrentIndex(mode->findText("Input"));
  Q_EMIT mode->textActivated("Input");
  EXPECT_EQ(sdidata::outSettings()["tcMode"], "Input");
  EXPECT_EQ(sdidata::outSettings()["tcInput"], "b");
  EXPECT_TRUE(input->isEnabled());

  auto* bits = child<QComboBox>(panel.get(), "sdiUserBits");
  bits->setCurrentText("Custom");
  Q_EMIT bits->textActivated("Custom");
  // "Custom" with an empty text field has nothing to send yet and is stored as "Off"; the choice
  // only opens the field for typing.
  EXPECT_EQ(sdidata::outSettings()["userBits"], "Off");
  EXPECT_TRUE(child<QLineEdit>(panel.get(), "sdiUserBitsText")->isEnabled());

  auto* afd = child<QComboBox>(panel.get(), "sdiAfd");
  ASSERT_EQ(afd->count(), 11);
  EXPECT_EQ(afd->itemText(1), QString::fromUtf8("8 \u2014 full frame"));
  afd->setCurrentIndex(3);
  Q_EMIT afd->activated(3);
  // The code is stored, not the list index: entry 1 is code 8, so entry 3 is code 10.
  EXPECT_EQ(sdidata::outSettings()["afd"], "10");

  child<QSpinBox>(panel.get(), "sdiBreakDuration")->setValue(0);
  child<QSpinBox>(panel.get(), "sdiPreroll")->setValue(0);
  button(panel.get(), "Start Break")->click();
  button(panel.get(), "End Break")->click();
  child<QLineEdit>(panel.get(), "sdiPacket")->setText("51 54 01 02 03 @12");
  button(panel.get(), "Send Packet")->click();
  // Values reach the functions as text, two zeros as "0,0" and the packet exactly as typed, in the
  // order of the clicks.
  EXPECT_EQ(calls(), (std::vector<std::string>{"DeckLinkSpliceStart|0,0", "DeckLinkSpliceEnd|0,0",
                                               "DeckLinkAncSend|51 54 01 02 03 @12"}));
  auto* result = child<QLabel>(panel.get(), "sdiResult");
  EXPECT_EQ(result->text(), "Sent: DeckLinkAncSend 51 54 01 02 03 @12");

  // An empty caption runs nothing; a failing one shows its error in red and clears the line.
  button(panel.get(), "Send")->click();
  EXPECT_EQ(result->text(), "Sent: DeckLinkAncSend 51 54 01 02 03 @12");
  auto* caption = child<QLineEdit>(panel.get(), "sdiCaption");
  caption->setText("Hello");
  button(panel.get(), "Send")->click();
  EXPECT_EQ(result->text(), "No DeckLink output is running (External with a DeckLink renderer)");
  // Red that reads on the theme's window colour; on a light page, red for white.
  EXPECT_EQ(result->styleSheet(), "color:#FF6B6B;");
  // The colour is picked when a result is shown, so the caption is sent again after the change.
  // The text has to be set again too, as the failed send cleared the line.
  panel->setProperty("light", true);
  caption->setText("Hello");
  button(panel.get(), "Send")->click();
  EXPECT_EQ(result->styleSheet(), "color:#B00020;");
  // An invalid QVariant removes a dynamic property altogether.
  panel->setProperty("light", QVariant());
  EXPECT_EQ(caption->text(), "");
  EXPECT_EQ(child<QLabel>(panel.get(), "sdiStatus")->text(),
            "No DeckLink output running (External with a DeckLink renderer).");
}
