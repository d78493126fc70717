/*
 * Checks which sources the recording window offers, the estimate it shows, and how its controls
 * follow the stored settings. The source list and the estimate are called as plain functions,
 * while the window tests click real widgets and read the result back from the Store. The windows
 * are never shown, so visibility is judged by what has been hidden explicitly. The Store, the
 * engine pointer and the hardware encoder probe are shared by the whole process, so the tests set
 * or restore them around each use.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QTableWidget>

#include "app/store.h"
#include "engine/engine.h"
#include "engine/engine_test_support.h"
#include "outputs/enc/encoder_choice.h"
#include "test_support.h"
#include "ui/kit/button.h"
#include "ui/outputs/timeline/take.h"
#include "ui/outputs/window_services.h"
#include "ui/outputs/ziredavazoz_sources.h"
#include "ui/outputs/ziredavazoz_window.h"

using namespace brv;

namespace {

// Inputs are numbered in the order added: cameras 1 to 3, the clip 4 and the sound input 5. All
// four output slots start on the program.
void productionForTakes() {
  test::resetProduction();
  for (int i = 1; i <= 3; ++i) test::addInput("cam" + std::to_string(i), "Cam " + std::to_string(i), "Camera");
  test::addInput("clip", "Clip", "Video");
  // Without a picture this input is listed nowhere, even when unsupported sources are asked for.
  test::addInput("talk", "Talk", "Audio").hasVideo = false;
  auto& slots = Store::get().settings.outputs.slots;
  slots.resize(4);
  for (auto& s : slots) s.source = "Output";
}

std::vector<std::string> labels(const std::vector<SourceRow>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.second);
  return out;
}

}  // namespace

TEST(ZiredAvazozSources, ListsWhatCanBeRecorded) {
  productionForTakes();
  // References into the Store, so the changes made further down are seen without fetching them
  // again.
  const auto& s = Store::get().settings;
  const auto& p = Store::get().production;
  using L = std::vector<std::string>;
  // Slots that just repeat the program are left out, and the last argument decides whether the
  // clip is listed.
  EXPECT_EQ(labels(ziredAvazozSources(s, p, false)), (L{"Output", "1 Cam 1", "2 Cam 2", "3 Cam 3"}));
  EXPECT_EQ(labels(ziredAvazozSources(s, p, true)), (L{"Output", "1 Cam 1", "2 Cam 2", "3 Cam 3", "4 Clip"}));
  // Index 2 is Output 3, which now differs from the program and so earns a row. Output 2 still
  // repeats the program and the clip is still unsupported; they appear because they are selected.
  Store::get().settings.outputs.slots[2].source = "Input 2";
  Store::get().settings.ziredAvazoz.selected = {"Output 2", "4"};
  EXPECT_EQ(labels(ziredAvazozSources(s, p, false)),
            (L{"Output", "Output 2 (Output)", "Output 3 (Input 2)", "1 Cam 1", "2 Cam 2", "3 Cam 3", "4 Clip"}));
}

TEST(ZiredAvazozSources, EstimateLine) {
  ZiredAvazozSettings z;
  struct Case {
    const char* what;
    std::string format;
    double videoBitrate;
    int selected, matched;
    double kbps;
    std::optional<double> free;
    std::string text;
  };
  // 1 Mb/s is 0.45 GB per hour, so 8 gives 3.6, and 100 GB of free space lasts 27.8 hours. Each
  // AVI counts as 40 Mb/s whatever the bit rate setting. Half a megabit counts as 1 before the
  // volume is worked out: 0.45 shows as 0.5, where 0.225 would show as 0.2. With nothing selected
  // there is no rate to divide by, so the hours are dropped.
  const Case cases[] = {
      {"nothing", "MP4", 8, 0, 0, 0, 100e9, "0 recordings \u00b7 about 0 Mb/s, 0.0 GB per hour \u00b7 free space 100 GB"},
      {"one MP4", "MP4", 8, 1, 0, 0, 100e9,
       "1 recording \u00b7 about 8 Mb/s, 3.6 GB per hour \u00b7 free space 100 GB (about 27.8 hours)"},
      {"three AVI", "AVI", 8, 3, 0, 0, std::nullopt, "3 recordings \u00b7 about 120 Mb/s, 54.0 GB per hour"},
      {"half a megabit", "MP4", 0.5, 1, 0, 0, std::nullopt, "1 recording \u00b7 about 1 Mb/s, 0.5 GB per hour"},
      {"measured", "MP4", 8, 5, 2, 16000, std::nullopt, "2 recordings \u00b7 about 16 Mb/s, 7.2 GB per hour"},
  };
  for (const Case& c : cases) {
    z.format = c.format;
    z.videoBitrate = c.videoBitrate;
    // The estimate needs the number of selected entries, so repeated keys will do. Where
    // recordings are matched, their count and measured rate win: 2 at 16000 kb/s, not the 5
    // selected.
    z.selected.assign(static_cast<size_t>(c.selected), "1");
    EXPECT_EQ(ziredAvazozEstimate(c.matched, c.kbps, z, c.free), c.text) << c.what;
  }
}

TEST(ZiredAvazozWindowTest, RowsFollowTheSelectionAndTheRunningFlag) {
  productionForTakes();
  nle::resetTakes();  // takes earlier tests closed would enable Export
  Engine engine;
  // The windows reach the engine through this pointer. The inner block destroys the window first,
  // and the pointer is cleared before the local engine goes away.
  outputwindows::setEngine(&engine);
  // Holds a duplicate on purpose, to show that one click removes both.
  Store::get().settings.ziredAvazoz.selected = {"2", "Output", "2"};
  {
    ZiredAvazozWindow window;
    QTableWidget* table = window.table();
    // The program and three cameras; row 0 is the program, so Cam 2 sits in row 2.
    ASSERT_EQ(table->rowCount(), 4);
    auto* cam2 = qobject_cast<QCheckBox*>(table->cellWidget(2, 0));
    ASSERT_NE(cam2, nullptr);
    EXPECT_TRUE(cam2->isChecked());
    EXPECT_EQ(table->cellWidget(0, 4), nullptr);  // no Record button for the program
    EXPECT_EQ(qobject_cast<Btn*>(table->cellWidget(1, 4))->text(), "Record");
    cam2->setChecked(false);  // every copy goes
    EXPECT_EQ(Store::get().settings.ziredAvazoz.selected, (std::vector<std::string>{"Output"}));
    cam2->setChecked(true);
    // A source ticked again goes to the end of the selection, not back to its old place.
    EXPECT_EQ(Store::get().settings.ziredAvazoz.selected, (std::vector<std::string>{"Output", "2"}));

    window.showUnsupported()->setChecked(true);
    EXPECT_EQ(table->rowCount(), 5);
    EXPECT_FALSE(window.exportButton()->isEnabled());  // no take yet

    // Raises the flag alone, without a recording session, so the rows and the status are refreshed
    // by hand.
    Store::get().production.outputStatus.ziredAvazoz = true;
    window.rebuildRows();
    window.refreshStatus();
    EXPECT_EQ(window.startButton()->text(), "Stop");
    EXPECT_FALSE(window.settingsArea()->isEnabled());
    // Fetched from the table again because rebuildRows has run since the earlier lookups.
    EXPECT_FALSE(table->cellWidget(1, 0)->isEnabled());
    EXPECT_TRUE(window.elapsed()->text().isEmpty());  // no session started
    EXPECT_TRUE(window.estimate()->text().startsWith("2 recordings"));
  }
  outputwindows::setEngine(nullptr);
}

TEST(ZiredAvazozWindowTest, FieldsFollowTheFormat) {
  test::resetProduction();
  ZiredAvazozWindow window;
  const auto rowLabels = [&window] {
    QStringList out;
    // isHidden reports an explicit hide and so works in a window never shown, where isVisible
    // would be false for every label.
    for (QLabel* l : window.fields()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
      if (!l->isHidden()) out << l->text();
    return out;
  };
  EXPECT_EQ(rowLabels(), (QStringList{"Video Bit Rate", "", "Audio Bit Rate"}));
  for (auto* b : window.findChildren<Btn*>())
    if (b->text() == "FFMPEG") b->click();
  EXPECT_EQ(Store::get().settings.ziredAvazoz.format, "FFMPEG");
  EXPECT_EQ(rowLabels(), (QStringList{"Codec", "Format", "Video Quality", "Audio Quality"}));
  // The quality boxes are greyed while the codec uses neither.
  QList<QComboBox*> boxes;  // the rows of the form now shown
  // Boxes of the other formats' forms may also be found below this widget, so those not visible
  // within it are filtered out. The rest come in row order: codec, format, video quality, audio
  // quality.
  for (QComboBox* box : window.fields()->findChildren<QComboBox*>())
    if (box->isVisibleTo(window.fields())) boxes << box;
  ASSERT_EQ(boxes.size(), 4);
  // The codec that uses the quality boxes stands between two that do not, so both enabling and
  // disabling again are exercised.
  for (const char* codec : {"VC-3", "MPEG-2", "ProRes"}) {
    boxes[0]->setCurrentIndex(boxes[0]->findText(codec));
    const bool used = std::string(codec) == "MPEG-2";
    EXPECT_EQ(boxes[2]->isEnabled(), used) << codec;
    EXPECT_EQ(boxes[3]->isEnabled(), used) << codec;
  }
  for (auto* b : window.findChildren<Btn*>())
    if (b->text() == "Brivane AVI") b->click();
  // The button's caption and the stored format differ, so settings must be compared with the
  // stored name.
  EXPECT_EQ(Store::get().settings.ziredAvazoz.format, "zAro AVI");
  EXPECT_EQ(rowLabels(), (QStringList{"Quality"}));
}

// The MP4 form's "Use Hardware Encoder" is off and disabled where the
// machine has no hardware encoder for the profile's codec; the stored
// choice stays, and a change of profile asks again.
TEST(ZiredAvazozWindowTest, HardwareEncoderOnlyWhereTheMachineHasOne) {
  struct KeepProbe {  // the probe comes back however the test ends
    std::function<std::string(const std::string&)> kept = enc::hardwareEncoderFor();
    ~KeepProbe() { enc::hardwareEncoderFor() = kept; }
  } keep;
  struct Case {
    const char* h264;
    const char* hevc;
    const char* profile;
    bool stored, enabled, checked;
  };
  // The box is enabled when the probe names an encoder for the profile's codec, and ticked when
  // the stored choice is on as well. In the fourth case the only encoder is for H.264 while the
  // profile needs HEVC, so the box is off although the choice is stored as on.
  const Case cases[] = {
      {"", "", "H264High", true, false, false},
      {"h264_vaapi", "", "H264High", true, true, true},
      {"h264_vaapi", "", "H264High", false, true, false},
      {"h264_vaapi", "", "HEVCMain", true, false, false},
      {"", "hevc_nvenc", "HEVCMain", true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.h264) + "/" + c.hevc + " " + c.profile +
                 (c.stored ? " on" : " off"));
    // Installed before the window is built, and holding its own copy of the case because the probe
    // outlives this round of the loop.
    enc::hardwareEncoderFor() = [c](const std::string& codec) {
      return std::string(codec == "hevc" ? c.hevc : c.h264);
    };
    test::resetProduction();
    Store::get().settings.ziredAvazoz.format = "MP4";
    Store::get().settings.ziredAvazoz.profile = c.profile;
    Store::get().settings.ziredAvazoz.hwEncoder = c.stored;
    ZiredAvazozWindow window;
    auto* box = window.fields()->findChild<QCheckBox*>("hwEncoder");
    ASSERT_TRUE(box);
    EXPECT_EQ(box->isEnabled(), c.enabled);
    EXPECT_EQ(box->isChecked(), c.checked);
    EXPECT_EQ(box->toolTip().contains("no hardware"), !c.enabled) << box->toolTip().toStdString();
    // Showing the box unticked must not write that back, or the choice would be lost on a machine
    // without the encoder.
    EXPECT_EQ(Store::get().settings.ziredAvazoz.hwEncoder, c.stored);
  }
  // From here on just HEVC has an encoder, so changing the profile has to turn the box on. The
  // stored choice is not set in this part; the final check relies on it being on after the reset.
  enc::hardwareEncoderFor() = [](const std::string& codec) {
    return codec == "hevc" ? std::string("hevc_qsv") : std::string();
  };
  test::resetProduction();
  Store::get().settings.ziredAvazoz.format = "MP4";
  Store::get().settings.ziredAvazoz.profile = "H264High";
  ZiredAvazozWindow window;
  auto* box = window.fields()->findChild<QCheckBox*>("hwEncoder");
  ASSERT_TRUE(box);
  EXPECT_FALSE(box->isEnabled());
  QComboBox* profile = nullptr;
  for (auto* combo : window.fields()->findChildren<QComboBox*>())
    if (combo->findText("HEVCMain") >= 0) profile = combo;
  ASSERT_TRUE(profile);
  profile->setCurrentIndex(profile->findText("HEVCMain"));
  EXPECT_EQ(Store::get().settings.ziredAvazoz.profile, "HEVCMain");
  // The same pointer is read again, so the box has to be updated in place and not replaced when
  // the profile changes.
  EXPECT_TRUE(box->isEnabled());
  EXPECT_TRUE(box->isChecked());
}
