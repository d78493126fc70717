// The Input Settings window's slider box and the arithmetic of its pages.
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSlider>

#include "state/input_state.h"
#include "test_support.h"
#include "ui/inputsettings/settings_logic.h"
#include "ui/kit/slider_box.h"

namespace brv::test {
namespace {

// The slider counts whole steps, so -1 to 1 in steps of 0.01 becomes -100 to 100. Setting the
// value or range from code stays silent; moving the slider reports once.
TEST(SliderBox, MapsStepsAndReportsOnlyOperatorChanges) {
  SliderBox box("Gain", -1, 1, 0.01, 2);
  EXPECT_EQ(box.slider()->minimum(), -100);
  EXPECT_EQ(box.slider()->maximum(), 100);
  EXPECT_EQ(box.resetButton(), nullptr);
  std::vector<double> seen;
  box.onChange = [&](double v) { seen.push_back(v); };
  box.setValue(0.5);
  // 0.5 lies outside the new range, so the value has to move here without calling onChange.
  box.setRange(-0.2, 0.2);  // clamps: still no report
  EXPECT_TRUE(seen.empty());
  box.slider()->setValue(7);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_DOUBLE_EQ(seen[0], 7 * 0.01);
  EXPECT_DOUBLE_EQ(box.value(), 0.07);

  // The sixth argument is the reset value; without it, as above, there is no reset button.
  SliderBox halves("Half", -5, 5, 0.5, 2, 1.0);
  halves.setValue(1.25);
  // 1.25 / 0.5 is 2.5 steps; halves round away from zero, to 3 and to -3.
  EXPECT_EQ(halves.slider()->value(), 3);
  halves.setValue(-1.25);
  EXPECT_EQ(halves.slider()->value(), -3);
  double reset = 0;
  halves.onChange = [&](double v) { reset = v; };
  // A reset counts as an operator change, so it reports.
  halves.resetButton()->click();
  EXPECT_DOUBLE_EQ(reset, 1.0);
  EXPECT_DOUBLE_EQ(halves.value(), 1.0);
}

TEST(InputSettingsLogic, TimesAndMeasuredFormats) {
  // Milliseconds in, hundredths out: 3723450 is 1 h, 2 min and 3.45 s. Negative times read as
  // zero.
  EXPECT_EQ(formatPlayTime(3723450), "01:02:03.45");
  EXPECT_EQ(formatPlayTime(36000000), "10:00:00.00");
  EXPECT_EQ(formatPlayTime(-5), "00:00:00.00");
  struct Case {
    int w, h;
    double fps;
    bool interlaced;
    double measured;
    const char* aspect;
    const char* rate;
  };
  // A measured rate of 0 means none. Otherwise it wins over the stored one: 29.8 reads as 29.97
  // and 25.5 as 25, while 20 is shown as it is. Interlaced rates count fields, so 25 becomes 50i.
  const Case cases[] = {
      {1920, 1080, 25, false, 0, "Widescreen", "25p"},
      {1920, 1080, 29.97, false, 0, "Widescreen", "29.97p"},
      {1920, 1080, 23.976, false, 0, "Widescreen", "23.98p"},
      {1920, 1080, 25, true, 25, "Widescreen", "50i"},
      {1920, 1080, 25, false, 29.8, "Widescreen", "29.97p"},
      {1920, 1080, 25, false, 25.5, "Widescreen", "25p"},
      {1920, 1080, 25, false, 20, "Widescreen", "20p"},
      {720, 576, 25, false, 0, "1.25:1", "25p"},
      {640, 480, 0, false, 0, "Normal", "50p"},  // no stored rate: the engine's
  };
  for (const Case& c : cases) {
    InputState in;
    in.width = c.w;
    in.height = c.h;
    in.fps = c.fps;
    in.interlaced = c.interlaced;
    const SourceFormatText f = sourceFormat(in, 50, c.measured);
    EXPECT_EQ(f.aspect, c.aspect) << c.w << "x" << c.h;
    EXPECT_EQ(f.frameRate, c.rate) << c.measured;
  }
}

TEST(InputSettingsLogic, MixTableCreatesFifteenRowsOnTheFirstTick) {
  InputState in;
  in.autoPlay = true;
  in.autoRestart = true;
  in.autoPause = false;
  setMixFlag(in, 3, 1, true);
  // Mix 1 is the input itself and mix 2 is row 0, so mix 3 lands in row 1. New rows start with the
  // input's own play, restart and pause flags.
  ASSERT_EQ(in.mixAuto.size(), 15u);
  EXPECT_TRUE(in.mixAuto[1].audio);
  EXPECT_TRUE(in.mixAuto[0].play && in.mixAuto[0].restart && !in.mixAuto[0].pause);
  setMixFlag(in, 1, 2, false);
  EXPECT_FALSE(in.autoPlay);
  EXPECT_TRUE(in.mixAuto[0].play);  // only the main mix's flag changed
  EXPECT_EQ(in.mixAuto.size(), 15u);
}

TEST(InputSettingsLogic, PtzSpeedRegionAndAddresses) {
  EXPECT_EQ(ptzSpeedText(100), "1");
  EXPECT_EQ(ptzSpeedText(7), "0.07");
  EXPECT_EQ(ptzSpeedText(50), "0.5");
  Position p;
  const QRectF r(10, 20, 320, 180);
  EXPECT_EQ(ptzShownRect(p, r), r);
  p.zoom = 2;
  // Zoom 2 shows the centred half: 160 x 90, moved in by 80 and 45.
  EXPECT_EQ(ptzShownRect(p, r), QRectF(90, 65, 160, 90));
  // Zoom 0 must give an empty rectangle, not a division by zero.
  p.zoom = 0;
  EXPECT_TRUE(ptzShownRect(p, r).isEmpty());
  for (const char* good : {"192.168.1.100", "cam.local:52381", "[::1]:1259", "10.0.0.2:80"})
    EXPECT_TRUE(ptzAddressValid(good)) << good;
  // Refused are a URL, a space, a port above 65535, an empty port and a leading dash.
  for (const char* bad : {"http://[::1", "a b", "1.2.3.4:70000", "host:", "-x"})
    EXPECT_FALSE(ptzAddressValid(bad)) << bad;
  EXPECT_EQ(ptzAddressHint("Sony CGI PTZ"), "192.168.1.100:52381");
  EXPECT_EQ(ptzAddressHint("iSmart VISCA UDP"), "192.168.1.100:1259");
  EXPECT_EQ(ptzAddressHint("Panasonic CGI PTZ"), "192.168.1.100");
  EXPECT_EQ(ptzAddressHint("UVC PTZ"), "");
}

}  // namespace
}  // namespace brv::test
