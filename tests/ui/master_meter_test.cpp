/*
 * Checks the level meters in two layers. The drawing functions are painted into a small image and
 * read back pixel by pixel, with the time passed in, so nothing depends on a real clock. The
 * MasterMeter widgets are then fed through the frame loop's published status and the Store, as
 * levels, names, mute state and the chosen source meet there. The choice of source is kept as JSON
 * in the settings, and reading it must survive any content.
 */
#include <QContextMenuEvent>
#include <QPainter>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/module_ext.h"
#include "engine/engine.h"
#include "main_window_support.h"
#include "ui/meters/master_meter.h"
#include "ui/meters/master_meter_drawing.h"
#include "ui_kit_support.h"

namespace brv {

namespace {

using MasterMeterFixture = test::MainWindowFixture;

// One paint of an 11 x 200 meter, no badge.
QImage meterPicture(std::array<float, 2> levels, bool muted, std::array<std::int64_t, 2>& peakAt,
                    std::int64_t now, int width = 11) {
  // The white ground tells untouched pixels from the black trough. The image is one column wider
  // than the default meter. peakAt belongs to the caller and carries the peak times from one
  // picture to the next.
  QImage image(12, 200, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  meters::MeterPaint m;
  m.width = width;
  m.height = 200;
  m.levels = levels;
  m.muted = muted;
  m.trough = Qt::black;
  QPainter painter(&image);
  meters::paintMeter(painter, m, peakAt, now);
  return image;
}

// Publishes a status in which only the meters are filled in. It has to come before the levels are
// read.
void publishMeters(const MeterLevels& levels) {
  auto status = std::make_shared<RunTimeStatus>();
  status->meters = levels;
  Engine::get().frameLoop().publish(status);
}

}  // namespace

TEST(MasterMeterDrawing, TooltipTexts) {
  // 1e-5 is -100 dB and already reads as -inf; 0.5 is 20 * log10(0.5) = -6.02, shown as -6.0.
  EXPECT_EQ(meters::levelText("Master", 1e-5f, 0.5f, false, false), "Master   L -inf dB   R -6.0 dB");
  EXPECT_EQ(meters::levelText("Master", 0, 1, true, false), "Master   L -inf dB   R 0.0 dB   (muted)");
  EXPECT_EQ(meters::levelText("Preview", 0, 0, false, true),
            "Preview   L -inf dB   R -inf dB\nRight-click: Preview or Solo");
}

TEST(MasterMeterDrawing, CentreSourceReadsOnlyExactWords) {
  using nlohmann::json;
  // Anything but the two exact words gives Preview: other case, a number, an empty text, or a blob
  // that is not an object.
  const std::pair<json, const char*> cases[] = {
      {json{{"centreMeter", "Solo"}}, "Solo"},   {json{{"centreMeter", "Off"}}, "Off"},
      {json{{"centreMeter", "solo"}}, "Preview"}, {json{{"centreMeter", "1"}}, "Preview"},
      {json{{"centreMeter", ""}}, "Preview"},     {json{{"centreMeter", 1}}, "Preview"},
      {json::object(), "Preview"},                {json(), "Preview"},
      {json::array({"Solo"}), "Preview"},         {json("Solo"), "Preview"},
  };
  for (const auto& [blob, expected] : cases) EXPECT_EQ(meters::centreSourceIn(blob), expected) << blob;
  // A blob that is not an object is replaced, while an object keeps its other keys. The expected
  // values are in parentheses because the macro would split them at their commas.
  EXPECT_EQ(meters::withCentreSource(json(42), "Off"), (json{{"centreMeter", "Off"}}));
  EXPECT_EQ(meters::withCentreSource(json{{"other", 1}}, "Solo"),
            (json{{"other", 1}, {"centreMeter", "Solo"}}));
}

TEST(MasterMeterDrawing, ZonesLightFromTheBottomInTheirColours) {
  std::array<std::int64_t, 2> peakAt{meters::kNeverPeaked, meters::kNeverPeaked};
  const QImage full = meterPicture({1.0f, 0.0f}, false, peakAt, 1000);
  // Row 0 is zone 5 (red, and the peak mark); the bottom row zone 1.
  EXPECT_EQ(full.pixel(2, 0), QColor("#FF0000").rgb());
  EXPECT_EQ(full.pixel(2, 199), QColor("#008000").rgb());
  // Zone 3 spans -18 to -6 dB: 10^(-12/80) of the bar is its middle.
  const int middle = 200 - int(std::lround(std::pow(10.0, -12.0 / 80) * 200));
  // 10^(-0.15) is 0.708, or 142 of 200 rows, so this is row 58 from the top.
  EXPECT_EQ(full.pixel(2, middle), QColor("#00FF00").rgb());
  // The right channel is silent: trough only, the gap column untouched.
  EXPECT_EQ(full.pixel(7, 100), qRgb(0, 0, 0));
  EXPECT_EQ(full.pixel(5, 100), qRgb(255, 255, 255));

  const QImage muted = meterPicture({1.0f, 0.0f}, true, peakAt, 1000);
  // Muting keeps the zones but adds blue to the greens, as much as they have green.
  EXPECT_EQ(muted.pixel(2, 199), QColor("#008080").rgb());
  EXPECT_EQ(muted.pixel(2, middle), QColor("#00FFFF").rgb());

  // Half scale (-6 dB) lights up to its row and not above.
  const int top = meters::litTop(0.5f, 200);
  // On the scale above, 0.5 lights about 168 of 200 rows, so the edge is near row 32. The peak
  // mark held from the first picture stands at the very top, away from the rows read here.
  const QImage half = meterPicture({0.5f, 0.5f}, false, peakAt, 1000);
  EXPECT_NE(half.pixel(2, top), qRgb(0, 0, 0));
  EXPECT_EQ(half.pixel(2, top - 1), qRgb(0, 0, 0));
}

TEST(MasterMeterDrawing, PeakMarkHoldsForTwoSeconds) {
  std::array<std::int64_t, 2> peakAt{meters::kNeverPeaked, meters::kNeverPeaked};
  const QRgb red = QColor("#FF0000").rgb();
  EXPECT_NE(meterPicture({0.5f, 0}, false, peakAt, 1000).pixel(2, 1), red);
  // 0.891 is about -1 dB and lights 194 rows, so row 1 lies above the bar and its red can come
  // only from the mark.
  EXPECT_EQ(meterPicture({0.891f, 0}, false, peakAt, 1000).pixel(2, 1), red);
  EXPECT_EQ(peakAt[0], 1000);
  // Set at 1000, the mark still shows after 1999 ms and is gone at exactly 2000. The silent levels
  // do not renew it.
  EXPECT_EQ(meterPicture({0, 0}, false, peakAt, 2999).pixel(2, 1), red);
  EXPECT_NE(meterPicture({0, 0}, false, peakAt, 3000).pixel(2, 1), red);
  EXPECT_EQ(peakAt[1], meters::kNeverPeaked);
}

TEST(MasterMeterDrawing, NarrowMeterStillDrawsTwoBarsOfTwo) {
  std::array<std::int64_t, 2> peakAt{meters::kNeverPeaked, meters::kNeverPeaked};
  const QImage narrow = meterPicture({0, 0}, false, peakAt, 1000, 4);
  // Two bars of two and the gap make five columns, one more than the width of 4 asked for: the
  // bars do not get thinner than this.
  for (int x : {0, 1, 3, 4}) EXPECT_EQ(narrow.pixel(x, 100), qRgb(0, 0, 0)) << x;
  EXPECT_EQ(narrow.pixel(2, 100), qRgb(255, 255, 255));
}

TEST_F(MasterMeterFixture, LevelsAndNamesComeFromTheSourceChosen) {
  InputState& in = addTypedInput("v", "Video", "Clip");
  // The reference points into the inputs vector and holds only until another input is added.
  in.audio.muted = true;
  MeterLevels levels;
  levels.master = {0.5f, 0.25f};
  levels.headphones = {1.0f, 1.0f};
  levels.inputs["v"] = {0.1f, 0.2f};
  publishMeters(levels);
  MasterMeter master(Engine::get(), nullptr, MasterMeter::Master);
  MasterMeter centre(Engine::get(), nullptr, MasterMeter::Centre);
  EXPECT_EQ(master.levelText(), "Master   L -6.0 dB   R -12.0 dB");

  // No preview input, and a preview key naming no input.
  bool muted = true;
  QString label;
  // muted starts as true, so the false below shows that the call writes it.
  EXPECT_EQ(centre.level(&muted, &label), (std::array<float, 2>{0, 0}));
  EXPECT_EQ(label, "Preview");
  EXPECT_FALSE(muted);
  Store::get().production.preview = "gone";
  // The mute result is optional; a null pointer is accepted.
  centre.level(nullptr, &label);
  EXPECT_EQ(label, "Preview");

  Store::get().production.preview = "v";
  // Muting is reported beside the levels and does not set them to zero.
  EXPECT_EQ(centre.level(&muted, &label), (std::array<float, 2>{0.1f, 0.2f}));
  EXPECT_EQ(label, "Preview: 1 Clip");
  EXPECT_TRUE(muted);

  // The source menu writes the choice; a blob that is not an object is
  // replaced.
  setSettingsExt("monitors", nlohmann::json("broken"));
  test::ModalAnswers answers({test::pick("Solo (headphones)")});
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(1, 1), QPoint(1, 1));
  QCoreApplication::sendEvent(&centre, &event);
  EXPECT_EQ(answers.count(), 1);
  EXPECT_EQ(settingsExt("monitors"), (nlohmann::json{{"centreMeter", "Solo"}}));
  EXPECT_EQ(MasterMeter::centreSource(), "Solo");
  // The text now follows the headphones, published as 1.0 on both sides, which is 0 dB.
  EXPECT_EQ(centre.levelText(),
            "Solo (headphones)   L 0.0 dB   R 0.0 dB\nRight-click: Preview or Solo");

  // The master meter has no menu.
  QCoreApplication::sendEvent(&master, &event);
  // The count from the centre meter's menu has not moved, so no second menu opened.
  EXPECT_EQ(answers.count(), 1);
}

}  // namespace brv
