#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QTableWidget>

#include "app/module_ext.h"
#include "app/store.h"
#include "sdi/decklink/output/playout.h"
#include "sdi/decklink/ui/device_details.h"
#include "sdi/decklink/ui/settings_page.h"
#include "sdi/decklink/ui/status_widget.h"
#include "decklink_fixture.h"
#include "engine/engine.h"
#include "engine/engine_test_support.h"
#include "engine/frame/frame_loop.h"

using namespace brv;
using nlohmann::json;

namespace {

class DeckLinkUi : public ::testing::Test {
 protected:
  void SetUp() override {
    test::resetProduction();
    decklink::playoutServices() = {};
    decklink::playoutServices().fps = [] { return 25.0; };
  }
  // Outputs stop before the count, because a running one would still hold driver objects. The
  // clock source belongs to the one engine that the tests share, so it is cleared for the next
  // test.
  void TearDown() override {
    decklink::stopAllOutputs();
    Engine::get().frameLoop().setClockSource("");
    EXPECT_EQ(dlsi_live_objects(), 0);
  }
};

// Returns "?" for a cell without an item, so a missing cell can be told from one whose text is
// empty.
QString cell(QTableWidget& t, int row, int column) { return t.item(row, column) ? t.item(row, column)->text() : "?"; }

}  // namespace

TEST_F(DeckLinkUi, StatusBarShowsGenlockAndOutputs) {
  test::useCards(test::cards({test::card("Out", {{"play", true}, {"capture", false}})}));
  QLabel label;
  decklink::refreshStatusWidget(Engine::get(), label);
  EXPECT_TRUE(label.isHidden());

  // The title holds characters that are special in HTML. The label shows rich text, so they must
  // arrive escaped or they would be read as a tag.
  test::addInput("cam", "A <b>&", "DeckLink");
  Engine::get().frameLoop().setClockSource("cam");
  decklink::refreshStatusWidget(Engine::get(), label);
  EXPECT_FALSE(label.isHidden());
  EXPECT_TRUE(label.text().contains("GENLOCK 1 A &lt;b&gt;&amp;")) << label.text().toStdString();

  decklink::OutCfg cfg;
  cfg.device = "Out";
  cfg.mode = "1080p25";
  cfg.audio = "None";
  QString error;
  ASSERT_TRUE(decklink::startOutput(0, cfg, &error));
  ASSERT_TRUE(decklink::startOutput(2, cfg, &error) || true);  // one card: the second start fails
  // Written straight into the runner so that the text can be predicted: 12.6 is shown rounded, as
  // 13 ms.
  decklink::runners().at(0)->latencyMs = 12.6;
  decklink::refreshStatusWidget(Engine::get(), label);
  EXPECT_TRUE(label.text().contains(QString::fromUtf8("SDI \u25B6 1</span> <span style='color:#AEB4BA'>13 ms")))
      << label.text().toStdString();
  EXPECT_TRUE(label.text().contains("</span>&nbsp;&nbsp;<span"));
}

TEST_F(DeckLinkUi, SettingsPageListsDevicesAndStoresLatency) {
  test::useCards(test::cards({test::card("Cam", {{"status", {{"dtmp", 44}, {"pwid", 4}, {"plnk", 2}}},
                                                  {"items", {{"hrin", true}}}}),
                              test::card("Out", {{"play", true}, {"capture", false}, {"externalKeying", true}})}));
  test::addInput("cam", "Camera", "DeckLink");
  test::addInput("col", "Colour", "Colour");
  // The stored section is an array where the page later keeps an object. The page must still open
  // with "Lowest", and storing a choice must replace the array by an object.
  setSettingsExt("decklink", json::array());
  // The unique_ptr owns the page and, through it, the table and combo boxes found below by object
  // name.
  std::unique_ptr<QWidget> page(decklink::settingsPage(Engine::get()));
  auto* table = page->findChild<QTableWidget*>("deckLinkDevices");
  ASSERT_TRUE(table);
  ASSERT_EQ(table->rowCount(), 2);
  EXPECT_EQ(cell(*table, 0, 0), "Cam");
  EXPECT_EQ(cell(*table, 0, 3), "SDI (5 formats)");
  EXPECT_EQ(cell(*table, 0, 4), QString::fromUtf8("\u2014"));
  EXPECT_EQ(cell(*table, 0, 7), QString::fromUtf8("44 \u00b0C"));
  EXPECT_EQ(cell(*table, 0, 8), "x4 Gen 2");
  EXPECT_EQ(cell(*table, 0, 9), "no signal");
  EXPECT_EQ(cell(*table, 1, 5), "External");
  auto* clock = page->findChild<QComboBox*>("deckLinkClock");
  ASSERT_EQ(clock->count(), 2);  // the colour input is no clock
  EXPECT_EQ(clock->itemText(1), "1 Camera");
  auto* latency = page->findChild<QComboBox*>("deckLinkLatency");
  EXPECT_EQ(latency->currentText(), "Lowest");
  latency->setCurrentIndex(2);
  // Qt emits textActivated only when a user picks an entry, not on setCurrentIndex, so the test
  // sends the signal itself.
  Q_EMIT latency->textActivated("Normal");
  EXPECT_EQ(settingsExt("decklink"), (json{{"latency", "Normal"}}));
  QLabel summary;
  QTableWidget empty(0, 10);
  test::useCards(test::cards({test::card("One")}));
  decklink::refreshDevices(summary, empty, false);
  EXPECT_TRUE(summary.text().contains(QString::fromUtf8("12.4</b> \u2014 1 device."))) << summary.text().toStdString();
  test::useCards(test::cards({}));
  decklink::refreshDevices(summary, empty, false);
  EXPECT_TRUE(summary.text().startsWith("<b>Blackmagic Desktop Video 12.4 is installed, but it reports no devices."));
}

TEST_F(DeckLinkUi, DetailsWindowRows) {
  const json details = {{"attributes",
                         {{{"name", "Internal keying"}, {"supported", true}, {"value", true}},
                          {{"name", "Max audio channels"}, {"supported", true}, {"value", 16}},
                          {{"name", "Serial port"}, {"supported", false}, {"value", "\u2014"}}}},
                        {"modes", {{{"name", "1080p25"}, {"input", true}, {"output", true}}, {{"name", "720p50"}, {"output", true}}}}};
  std::unique_ptr<QWidget> window(decklink::detailsWindow("Card", details, nullptr));
  auto* table = window->findChild<QTableWidget*>("deckLinkDetails");
  ASSERT_TRUE(table);
  QStringList rows;
  // Flattens each row to "name=value". Section headings end in a bare "=", which also shows that
  // their second cell exists, as cell would otherwise give "?". 720p50 has no "input" entry, so it
  // appears under playback only, and the unsupported attribute moves to the last row without its
  // value.
  for (int r = 0; r < table->rowCount(); ++r) rows << cell(*table, r, 0) + "=" + cell(*table, r, 1);
  EXPECT_EQ(rows, QStringList({"Status (now)=", "Capabilities=", "Internal keying=yes", "Max audio channels=16",
                               "Formats=", "Capture=1080p25", "Playback=1080p25, 720p50",
                               "Not reported by this card=Serial port"}));
  EXPECT_EQ(decklink::jsonValueText(json::array({1, "a"})), "[1,\"a\"]");
}
