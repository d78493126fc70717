/*
 * Tests how a stream's quality is chosen, shown, edited and shared between streams. The window
 * tests start from five destinations in the Store, act on the boxes of StreamingSettingsWin and
 * read the result back from profiles(). The orientation test works on bare profiles through the
 * streamq functions, without a window. Stream 1 has a special part: linked streams use its
 * quality, and its slot is mirrored in the profile's base quality. The gear opens a modal dialog,
 * so its answers must be set up before the click.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include "app/store.h"
#include "engine/engine_test_support.h"
#include "outputs/enc/encoder_choice.h"
#include "test_support.h"
#include "ui/outputs/stream_quality_edit.h"
#include "ui/outputs/streaming_settings.h"
#include "ui/ui_kit_support.h"

using namespace brv;

namespace {

// A quality is identified by its name. The first three are presets, the last is spelled in the
// pattern used for settings that match no preset.
const std::string kStandard = "H264 720p 2.5mbps AAC 128kbps";
const std::string kStandardVertical = "Vertical H264 1280p 2.5mbps Main AAC 128kbps";
const std::string kTwitch = "Twitch H264 720p60 4.5mbps High AAC 128kbps";
const std::string kMadeUp = "H264 1280x720 2000kbps Main AAC 128kbps";

// "linked" makes the stream use Stream 1's quality in place of the one given here.
StreamDestination stream(const std::string& destination, const std::string& quality, bool linked) {
  StreamDestination d;
  d.destination = destination;
  d.url = "rtmp://127.0.0.1/live";
  d.quality = quality;
  d.useStream1Quality = linked;
  return d;
}

class StreamQualityEditor : public ::testing::Test {
 protected:
  void SetUp() override {
    test::resetProduction();
    enc::probeHardware();
    // The positions matter: 0 is Stream 1, 1 and 2 are linked to it, 3 has its own quality and 4
    // has no destination. The linked ones store kStandard while Stream 1 has kTwitch, so the name
    // shown tells whose quality is in use.
    Store::get().production.streamingDestinations = {
        stream("Custom RTMP Server", kTwitch, false), stream("Twitch", kStandard, true),
        stream("Twitch", kStandard, true), stream("Twitch", kStandard, false), stream("None", kStandard, true)};
  }

  // The item of a combo box whose data is `data`.
  static void choose(QComboBox* combo, const QString& data) {
    // Items are found by their data, since the texts are made for display. A failed ASSERT leaves
    // only this helper, and the calling test runs on.
    const int at = combo->findData(data);
    ASSERT_GE(at, 0) << data.toStdString();
    combo->setCurrentIndex(at);
  }
};

// Answers the Streaming Quality dialog: `edit` on its widgets, then Save.
test::ModalAnswers::Step saveDialog(std::function<void(QWidget&)> edit) {
  return test::then(std::move(edit), "Save");
}

}  // namespace

TEST_F(StreamQualityEditor, LinkedStreamsShowStreamOnesQualityAndDetachWithIt) {
  StreamingSettingsWin window;
  window.selectStream(1);
  for (QWidget* w : std::initializer_list<QWidget*>{window.quality(), window.picture(), window.pictureSource(),
                                                     window.gear()})
    EXPECT_FALSE(w->isEnabled());
  // 4.5 Mbit/s plus 128 kbit/s is about 4.63 Mbit/s, so the 7 Mbit/s asked for includes headroom.
  EXPECT_EQ(window.qualityHint()->text(),
            "Sends 1280\u00d7720 at 4.5 Mbit/s video + 128 kbit/s sound: needs an upload of at least 7 Mbit/s "
            "(Stream 1's quality).");
  EXPECT_EQ(window.quality()->currentData().toString().toStdString(), kTwitch);

  window.selectStream(2);
  // Unlinking copies Stream 1's quality into the stream, so the picture sent does not jump back to
  // the kStandard it had stored.
  window.stream1Quality()->setChecked(false);
  const StreamingProfile& p = window.profiles()[0];
  EXPECT_FALSE(p.destinations[2].useStream1Quality);
  EXPECT_EQ(p.destinations[2].quality, kTwitch);
  // One slot for each of the five destinations, at the same index.
  ASSERT_EQ(p.qualities.size(), 5u);
  EXPECT_TRUE(window.quality()->isEnabled());
  EXPECT_TRUE(window.qualityHint()->text().startsWith("Sends 1280\u00d7720 at 4.5 Mbit/s"));
  EXPECT_FALSE(window.qualityHint()->text().contains("Stream 1"));
  const StreamingQualitySettings own = p.qualities[2];
  window.stream1Quality()->setChecked(true);
  EXPECT_TRUE(p.destinations[2].useStream1Quality);
  // Linking again only sets the flag. The stream's own slot stays as it was.
  EXPECT_EQ(p.qualities[2], own);

  window.selectStream(4);  // "None": nothing to edit, no hint
  EXPECT_FALSE(window.quality()->isEnabled());
  EXPECT_TRUE(window.qualityHint()->text().isEmpty());
}

TEST_F(StreamQualityEditor, OrientationFollowsTheQualityLevels) {
  struct Case {
    std::string from;
    bool vertical;
    std::string name;  // the preset name afterwards
    int width, height;
  };
  // A preset moves to the vertical preset of its level, or to the standard one where its level has
  // none. Turning back gives the landscape preset. A made-up quality has no counterpart, so it
  // keeps its name and is cropped: 720 x 9 / 16 is 405, which comes out as the even 404.
  const std::vector<Case> cases = {
      {kStandard, true, kStandardVertical, 720, 1280},
      {kStandardVertical, false, kStandard, 1280, 720},
      {"H264 480p 1mbps AAC 96kbps", true, kStandardVertical, 720, 1280},  // "Low" has no vertical preset
      {kTwitch, true, kStandardVertical, 720, 1280},
      {kTwitch, false, kTwitch, 1280, 720},      // already landscape: only the crop changes
      {kMadeUp, true, kMadeUp, 404, 720},        // a made-up quality keeps its numbers, centre 9:16
      {"H264 1080p 3mbps AAC 128kbps", false, "H264 1080p 3mbps AAC 128kbps", 1920, 1080},
  };
  for (const Case& c : cases) {
    StreamingProfile profile;
    profile.destinations = {stream("Twitch", c.from, false)};
    // The starting quality is applied first and the orientation in a second step, the order in
    // which a user would do it.
    streamq::applyQuality(profile, 0, [&c](StreamingQualitySettings& slot, std::string& name) {
      streamq::choosePreset(slot, name, c.from);
    });
    streamq::applyQuality(profile, 0, [&c](StreamingQualitySettings& slot, std::string& name) {
      streamq::orient(slot, name, c.vertical);
    });
    // The effective size is checked apart from the name, because the two can differ: the cropped
    // made-up quality is still called 1280x720 but sends 404x720.
    const streamq::EffectiveQuality e = streamq::effectiveQuality(profile, 0);
    SCOPED_TRACE(c.from + (c.vertical ? " -> vertical" : " -> landscape"));
    EXPECT_EQ(profile.destinations[0].quality, c.name);
    EXPECT_EQ(profile.qualities[0].aspect, c.vertical ? "Vertical (9:16)" : "Original");
    EXPECT_EQ(profile.quality.aspect, profile.qualities[0].aspect);  // Stream 1 is the base quality
    EXPECT_EQ(e.width, c.width);
    EXPECT_EQ(e.height, c.height);
    EXPECT_EQ(e.vertical, c.vertical);
  }
  StreamingProfile crop;  // a landscape picture cropped to 9:16
  crop.quality.width = 1920;
  crop.quality.height = 1080;
  crop.quality.aspect = "Vertical (9:16)";
  crop.destinations = {stream("Twitch", "made up", false)};
  // 1080 x 9 / 16 is 607.5, which comes out as 608.
  EXPECT_EQ(streamq::effectiveQuality(crop, 0).width, 608);
}

TEST_F(StreamQualityEditor, EditorPicksLevelsPictureAndSource) {
  test::addInput("k-cam", "Cam A");
  // A source that is the key of an input is shown by the input's title. "Input9" belongs to no
  // input, so it appears as it is stored.
  Store::get().settings.outputs.slots[2].source = "k-cam";
  Store::get().settings.outputs.slots[3].source = "Input9";
  StreamingSettingsWin window;
  EXPECT_EQ(window.pictureSource()->count(), 8);
  EXPECT_EQ(window.pictureSource()->itemText(0), "Output 1 (Program)");
  EXPECT_EQ(window.pictureSource()->itemText(2), "Output 3 (Cam A)");
  EXPECT_EQ(window.pictureSource()->itemText(3), "Output 4 (Input9)");
  choose(window.pictureSource(), "Output 3");
  EXPECT_EQ(window.profiles()[0].qualities.at(0).source, "Output 3");
  EXPECT_EQ(window.pictureSource()->currentData().toString(), "Output 3");

  const int standard = window.quality()->findText("Standard \u2014 1280\u00d7720, 2.5 Mbit/s");
  ASSERT_GE(standard, 0);
  window.quality()->setCurrentIndex(standard);
  EXPECT_EQ(window.profiles()[0].destinations[0].quality, kStandard);
  EXPECT_TRUE(window.qualityHint()->text().startsWith("For ordinary home or office internet. Sends 1280\u00d7720"));
  // Item 1 of the picture box is vertical and item 0 landscape. The quality moves to the preset of
  // the same level, and the return to item 0 below must give the first preset back.
  window.picture()->setCurrentIndex(1);
  EXPECT_EQ(window.profiles()[0].destinations[0].quality, kStandardVertical);
  EXPECT_EQ(window.profiles()[0].quality.aspect, "Vertical (9:16)");
  // The window is never shown, so isVisible() would be false whatever happens. isVisibleTo() tells
  // whether the hint would appear with the window.
  EXPECT_TRUE(window.pictureHint()->isVisibleTo(&window));
  // Vertical mode lists the levels that have a vertical preset, then every preset.
  EXPECT_EQ(window.quality()->itemText(0), "Standard \u2014 720\u00d71280, 2.5 Mbit/s");
  EXPECT_EQ(window.quality()->currentIndex(), 0);
  EXPECT_TRUE(window.rowStatus(0)->text().contains("Off \u00b7 9:16 720\u00d71280, 2.5 Mbit/s"));
  window.picture()->setCurrentIndex(0);
  EXPECT_EQ(window.profiles()[0].destinations[0].quality, kStandard);
  EXPECT_FALSE(window.pictureHint()->isVisibleTo(&window));
}

TEST_F(StreamQualityEditor, DialogSavesNamesRatesAndSharedSettings) {
  StreamingSettingsWin window;
  {  // unchanged on a preset keeps its name
    test::ModalAnswers answers({test::press("Save")});
    window.gear()->click();
    ASSERT_EQ(answers.count(), 1);
    EXPECT_EQ(window.profiles()[0].destinations[0].quality, kTwitch);
  }
  {  // one pixel more: a made-up name, listed as the last item
    // One pixel is enough to leave the preset: 1280 becomes 1281, no preset matches, and the name
    // is built from the numbers.
    test::ModalAnswers answers({saveDialog([](QWidget& modal) {
      auto* width = modal.findChild<QSpinBox*>("encodeWidth");
      width->setValue(width->value() + 1);
    })});
    window.gear()->click();
    const std::string made = "H264 1281x720 4500kbps High AAC 128kbps";
    EXPECT_EQ(window.profiles()[0].destinations[0].quality, made);
    EXPECT_EQ(window.quality()->itemText(window.quality()->count() - 1).toStdString(), made);
    EXPECT_EQ(window.quality()->currentIndex(), window.quality()->count() - 1);
  }
  // Text that is no number gives 2500, not the 4500 set before it. 20 is raised to 50, and 3200 is
  // taken as typed.
  for (const auto& [typed, kbps] : std::vector<std::pair<QString, int>>{{"abc", 2500}, {"20", 50}, {"3200", 3200}}) {
    test::ModalAnswers answers({saveDialog([typed](QWidget& modal) {
      modal.findChild<QComboBox*>("videoKbps")->setEditText(typed);
    })});
    window.gear()->click();
    EXPECT_EQ(window.profiles()[0].quality.videoKbps, kbps) << typed.toStdString();
  }
  {  // Cancel changes nothing
    // A full copy of the profile, so the comparison covers every field and not just the height
    // that was changed.
    const StreamingProfile before = window.profiles()[0];
    test::ModalAnswers answers({test::then(
        [](QWidget& modal) { modal.findChild<QSpinBox*>("encodeHeight")->setValue(100); }, "Cancel")});
    window.gear()->click();
    EXPECT_EQ(window.profiles()[0], before);
  }

  // Keyframe interval, threads and strict CBR belong to all streams together, while size and rates
  // belong to one stream.
  window.selectStream(3);  // shared settings edited on Stream 4 reach the base and every dialog
  {
    test::ModalAnswers answers({saveDialog([](QWidget& modal) {
      auto* keyframe = modal.findChild<QComboBox*>("keyframe");
      keyframe->setCurrentIndex(keyframe->findData("4 seconds"));
      auto* threads = modal.findChild<QComboBox*>("threads");
      threads->setCurrentIndex(threads->findData("8"));
      for (auto* box : modal.findChildren<QCheckBox*>())
        if (box->text() == "Strict CBR") box->setChecked(true);
    })});
    window.gear()->click();
  }
  const StreamingProfile& p = window.profiles()[0];
  EXPECT_EQ(p.quality.keyframe, "4 seconds");
  EXPECT_EQ(p.qualities[3].keyframe, "4 seconds");
  EXPECT_EQ(p.qualities[3].threads, 8);
  EXPECT_TRUE(p.quality.strictCbr);
  // The shared settings are not part of the name, so Stream 4 still counts as the standard preset.
  EXPECT_EQ(p.destinations[3].quality, kStandard);
  window.selectStream(0);
  QString seen;
  // The values are read inside the open dialog, then Cancel closes it so that looking changes
  // nothing.
  test::ModalAnswers answers({test::then(
      [&seen](QWidget& modal) {
        seen = modal.findChild<QComboBox*>("keyframe")->currentData().toString() + "/" +
               modal.findChild<QComboBox*>("threads")->currentData().toString();
      },
      "Cancel")});
  window.gear()->click();
  EXPECT_EQ(seen, "4 seconds/8");
}

// A measured rate below 0.1 Mbit/s reads in kbit/s: a still program's 52
// kbit/s showed as "0.0 Mbit/s".
TEST(StreamRate, BelowATenthOfAMegabitReadsInKilobits) {
  // Values are rounded to whole kilobits, so 51.6 reads 52. The unit changes at exactly 100, which
  // reads 0.1 Mbit/s, and a negative rate reads as zero.
  const std::pair<double, const char*> cases[] = {{0, "0 kbit/s"},      {51.6, "52 kbit/s"},
                                                  {99.4, "99 kbit/s"},  {100, "0.1 Mbit/s"},
                                                  {2480, "2.5 Mbit/s"}, {-3, "0 kbit/s"}};
  for (const auto& [kbps, text] : cases) EXPECT_EQ(streamq::measuredRate(kbps), text) << kbps;
}
