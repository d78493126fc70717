/*
 * Builds the SDI tab of an input and checks that it shows the stored parameters, writes a change
 * as a single key, and displays captured signal data. Parameters live with the input in the Store,
 * camera numbers in the preset, and captures in a log kept by input key. The tab is made without a
 * parent, so each test owns it through a unique_ptr.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSpinBox>
#include <QTableWidget>

#include "app/module_ext.h"
#include "app/store.h"
#include "sdi/decklink/ui/sdi_tab.h"
#include "engine/engine_test_support.h"
#include "sdi/data/capture_log.h"

using namespace brv;
using nlohmann::json;

namespace {

QCheckBox* box(QWidget* page, const QString& text) {
  for (QCheckBox* b : page->findChildren<QCheckBox*>())
    if (b->text() == text) return b;
  return nullptr;
}

}  // namespace

TEST(DeckLinkSdiTab, DefaultsAndSingleKeyWrites) {
  test::resetProduction();
  // "keep" is a key the tab knows nothing about; it must come through each write of another key
  // unharmed.
  test::addInput("dl", "Cam", "DeckLink").source.params = json{{"keep", {{"a", 1}}}, {"sdiCamRecFrom", "Other"}};
  std::unique_ptr<QScrollArea> tab(decklink::inputTab("dl"));
  QWidget* page = tab->widget();
  EXPECT_EQ(page->findChild<QComboBox*>("sdiCapture")->currentText(), "Auto");
  // At its zero value the spin box shows "None" in place of a number.
  EXPECT_EQ(page->findChild<QSpinBox*>("sdiCamera")->text(), "None");
  EXPECT_TRUE(box(page, "CAM REC")->isChecked());
  EXPECT_FALSE(box(page, "Grey CAM REC blinks")->isChecked());
  // A stored choice the list does not know is shown as stored.
  EXPECT_EQ(page->findChild<QComboBox*>("sdiCamRecFrom")->currentText(), "Other");
  // Building the tab wrote nothing.
  EXPECT_EQ(*Store::get().input("dl")->source.params, (json{{"keep", {{"a", 1}}}, {"sdiCamRecFrom", "Other"}}));

  box(page, "Grey CAM REC blinks")->setChecked(true);
  EXPECT_EQ(*Store::get().input("dl")->source.params,
            (json{{"keep", {{"a", 1}}}, {"sdiCamRecFrom", "Other"}, {"sdiTileCamRecBlink", true}}));
  // A patch replaces the whole value of a key and does not merge into it: {"a":1} becomes {"b":2},
  // with no "a" left.
  decklink::patchParams("dl", {{"keep", {{"b", 2}}}});
  EXPECT_EQ((*Store::get().input("dl")->source.params)["keep"], (json{{"b", 2}}));

  page->findChild<QSpinBox*>("sdiCamera")->setValue(7);
  // The camera number goes into the preset under the input's key, not into the input's parameters.
  EXPECT_EQ(presetExt("sdiCameras"), (json{{"dl", 7}}));
  // Zero removes the entry and is not stored as a camera number, so the object ends up empty.
  page->findChild<QSpinBox*>("sdiCamera")->setValue(0);
  EXPECT_EQ(presetExt("sdiCameras"), json::object());

  // Parameters that are not an object give way to one holding the changed key.
  Store::get().input("dl")->source.params = json::array({1});
  decklink::patchParams("dl", {{"sdiData", "Timecode"}});
  EXPECT_EQ(*Store::get().input("dl")->source.params, (json{{"sdiData", "Timecode"}}));
}

TEST(DeckLinkSdiTab, CaptureViewOfAnInputNeverSeen) {
  test::resetProduction();
  sdidata::inputClosed("never");
  test::addInput("never", "Cam", "DeckLink");
  std::unique_ptr<QScrollArea> tab(decklink::inputTab("never"));
  QWidget* page = tab->widget();
  EXPECT_EQ(page->findChild<QLabel*>("sdiTimecode")->text(), QString::fromUtf8("\u2014"));
  EXPECT_EQ(page->findChild<QLabel*>("sdiSignal")->text(), "Not capturing.");
  EXPECT_EQ(page->findChild<QPlainTextEdit*>("sdiCaptions")->toPlainText(), "No captions in the signal");
  EXPECT_EQ(page->findChild<QPlainTextEdit*>("sdiOtherData")->toPlainText(), "Nothing yet");
  EXPECT_EQ(page->findChild<QTableWidget*>("sdiPackets")->rowCount(), 0);

  // A captured packet and timecode show in the table and the label.
  sdidata::Capture capture;
  sdidata::CapturedTimecode tc;
  tc.kind = "RP188 LTC";
  tc.timecode = sdi::Timecode::parse("10:00:00:05");
  capture.timecodes.push_back(tc);
  capture.packets.push_back({0x61, 0x01, 9, 0, {0x96, 0x69}});
  capture.packetsRead = true;
  // The capture is moved into the log and must not be used by the test afterwards.
  sdidata::captured("never", std::move(capture), 25);
  // A new tab is built because it reads the log while it is made; the test then need not wait for
  // the first one to refresh.
  std::unique_ptr<QScrollArea> again(decklink::inputTab("never"));
  QWidget* second = again->widget();
  EXPECT_EQ(second->findChild<QLabel*>("sdiTimecode")->text(), "10:00:00:05");
  auto* table = second->findChild<QTableWidget*>("sdiPackets");
  ASSERT_EQ(table->rowCount(), 1);
  // The first column joins the packet's two identifier bytes in hex.
  EXPECT_EQ(table->item(0, 0)->text(), "61 01");
  EXPECT_EQ(table->item(0, 3)->text(), "9");
}
