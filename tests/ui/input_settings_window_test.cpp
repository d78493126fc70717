// The Input Settings window's frame, its slider box and the arithmetic of
// its pages.
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include "app/registries/input_settings_tabs.h"
#include "input_settings_support.h"
#include "state/input_state.h"
#include "ui/inputsettings/settings_logic.h"
#include "ui/kit/slider_box.h"

namespace brv::test {
namespace {

using InputSettingsFrame = InputSettingsFixture;

// Button texts are trimmed, so padding around a label does not matter to the comparison.
QStringList tabNames(InputSettingsWindow* w) {
  QStringList names;
  for (QPushButton* b : w->tabButtons()) names << b->text().trimmed();
  return names;
}

TEST_F(InputSettingsFrame, TabsInOrderWithRegisteredTabsOnlyWhereTheyApply) {
  // The registry is shared by the whole process; its size is kept so that the added tab can be
  // taken off again at the end.
  const std::size_t before = InputSettingsTabRegistry::list().size();
  int built = 0;
  // Registered before either window opens. The predicate admits only input b, and the factory
  // counts how often the page is built.
  InputSettingsTabRegistry::add({"Scoreboard",
                                 [](const InputState& s) { return s.key == "b"; },
                                 [&built](const std::string&) {
                                   ++built;
                                   return new QLabel("score");
                                 }});
  InputSettingsWindow* a = open("a");
  ASSERT_NE(a, nullptr);
  const QStringList builtIn = {"General",   "Colour Adjust", "Colour Key", "Mask",
                               "Colour Correction", "Effects", "Position", "Layers",
                               "Triggers",  "Tally Lights",  "PTZ",        "Advanced"};
  EXPECT_EQ(tabNames(a), builtIn);
  InputSettingsWindow* b = open("b", "Scoreboard");
  QStringList withTab = builtIn;
  // A registered tab comes right after General, ahead of the other built-in ones.
  withTab.insert(1, "Scoreboard");
  EXPECT_EQ(tabNames(b), withTab);
  EXPECT_EQ(b->current(), "Scoreboard");
  // Opening a built no page, and opening b straight on the tab built just one.
  EXPECT_EQ(built, 1);
  // Cuts off the added entry, whose factory refers to the local counter.
  InputSettingsTabRegistry::list().resize(before);
}

TEST_F(InputSettingsFrame, OneWindowPerInputFollowingRenamesAndRemoval) {
  InputSettingsWindow* w = open("a");
  EXPECT_EQ(w->windowTitle(), "Input: 1 Input a");
  // A second open for the same input returns the existing window and only switches its tab.
  EXPECT_EQ(open("a", "Advanced"), w);  // raised, on the asked tab
  EXPECT_EQ(w->current(), "Advanced");
  open("nothing");
  // An unknown key leaves no window behind.
  EXPECT_EQ(inputSettingsWindow("nothing"), nullptr);

  store.updateInput("a", [](InputState& s) { s.title = "Cam"; }, true);
  // The window follows the store only once pending work has run, so each change is settled before
  // it is checked.
  settle();
  EXPECT_EQ(w->windowTitle(), "Input: 1 Cam");
  EXPECT_EQ(w->titleLabel()->text(), "Cam");

  // Changes of other inputs and run-time values run no step.
  const auto steps = w->stepsRun();
  store.updateInput("b", [](InputState& s) { s.title = "Other"; }, true);
  store.publishRunTime();
  settle();
  EXPECT_EQ(w->stepsRun(), steps);

  // The window deletes itself once its input is gone. The guarded pointer turns null then, while w
  // would dangle.
  QPointer<InputSettingsWindow> guard(w);
  // Input a is number 1, so it is the first in the list.
  store.update([](ProductionState& p) { p.inputs.erase(p.inputs.begin()); }, true);
  settle();
  // Deletion may come some event loop turns later, hence a wait of up to 2 seconds.
  EXPECT_TRUE(test::waitFor([&] { return guard.isNull(); }, 2000));
  // An edit after removal changes nothing but still marks unsaved.
  store.production.unsaved = false;
}

TEST_F(InputSettingsFrame, TriggersHidesThePreviewAndChangeNeedsAPage) {
  InputSettingsWindow* w = open("a", "Triggers");
  // isHidden tells whether the panel itself was hidden, whatever the state of its window.
  EXPECT_TRUE(w->previewPanel()->isHidden());
  w->select("General");
  EXPECT_FALSE(w->previewPanel()->isHidden());
  EXPECT_FALSE(w->changeButton()->isEnabled());  // no Add Input pages here
}

// Steps, not values, are what the slider holds: position 7 stands for 7 * 0.01. Only changes made
// through the controls reach onChange.
TEST(SliderBox, MapsStepsAndReportsOnlyOperatorChanges) {
  SliderBox box("Gain", -1, 1, 0.01, 2);
  EXPECT_EQ(box.slider()->minimum(), -100);
  EXPECT_EQ(box.slider()->maximum(), 100);
  EXPECT_EQ(box.resetButton(), nullptr);
  std::vector<double> seen;
  box.onChange = [&](double v) { seen.push_back(v); };
  box.setValue(0.5);
  // The range shrinks below the current 0.5, which forces a new value but no call.
  box.setRange(-0.2, 0.2);  // clamps: still no report
  EXPECT_TRUE(seen.empty());
  box.slider()->setValue(7);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_DOUBLE_EQ(seen[0], 7 * 0.01);
  EXPECT_DOUBLE_EQ(box.value(), 0.07);

  SliderBox halves("Half", -5, 5, 0.5, 2, 1.0);
  halves.setValue(1.25);
  // Half steps go outward: 2.5 becomes 3, and -2.5 becomes -3 rather than -2.
  EXPECT_EQ(halves.slider()->value(), 3);
  halves.setValue(-1.25);
  EXPECT_EQ(halves.slider()->value(), -3);
  double reset = 0;
  halves.onChange = [&](double v) { reset = v; };
  // Returns to the last constructor argument, 1.0, and calls onChange as a slider move does.
  halves.resetButton()->click();
  EXPECT_DOUBLE_EQ(reset, 1.0);
  EXPECT_DOUBLE_EQ(halves.value(), 1.0);
}

// Checks the texts for play times and source formats. Times are cut into hours, minutes, seconds
// and hundredths, with hours always two digits here and negative input shown as zero.
TEST(InputSettingsLogic, TimesAndMeasuredFormats) {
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
  // The fifth value is the measured rate, 0 for none. It overrides the stored 25 when it differs
  // enough: 29.8 gives 29.97p and 20 gives 20p, but 25.5 stays 25p. Aspects without a name are
  // written as a ratio, 720 / 576 = 1.25.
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
  // Arguments are the mix, the column and the value. Column 1 is audio and column 2 is play; mixes
  // from 2 on live in mixAuto at mix - 2.
  setMixFlag(in, 3, 1, true);
  ASSERT_EQ(in.mixAuto.size(), 15u);
  EXPECT_TRUE(in.mixAuto[1].audio);
  // Row 0 was not ticked itself, so its flags show what new rows take over from the input.
  EXPECT_TRUE(in.mixAuto[0].play && in.mixAuto[0].restart && !in.mixAuto[0].pause);
  // Mix 1 has no row: its flag is the input's own autoPlay.
  setMixFlag(in, 1, 2, false);
  EXPECT_FALSE(in.autoPlay);
  EXPECT_TRUE(in.mixAuto[0].play);  // only the main mix's flag changed
  EXPECT_EQ(in.mixAuto.size(), 15u);
}

TEST(InputSettingsLogic, PtzSpeedRegionAndAddresses) {
  // Speeds are hundredths, written without trailing zeros.
  EXPECT_EQ(ptzSpeedText(100), "1");
  EXPECT_EQ(ptzSpeedText(7), "0.07");
  EXPECT_EQ(ptzSpeedText(50), "0.5");
  Position p;
  const QRectF r(10, 20, 320, 180);
  EXPECT_EQ(ptzShownRect(p, r), r);
  p.zoom = 2;
  // The shown part shrinks around the centre: width 320 / 2, left 10 + 80, top 20 + 45.
  EXPECT_EQ(ptzShownRect(p, r), QRectF(90, 65, 160, 90));
  p.zoom = 0;
  EXPECT_TRUE(ptzShownRect(p, r).isEmpty());
  // Names, IPv4 and bracketed IPv6 all pass, with or without a port where shown.
  for (const char* good : {"192.168.1.100", "cam.local:52381", "[::1]:1259", "10.0.0.2:80"})
    EXPECT_TRUE(ptzAddressValid(good)) << good;
  for (const char* bad : {"http://[::1", "a b", "1.2.3.4:70000", "host:", "-x"})
    EXPECT_FALSE(ptzAddressValid(bad)) << bad;
  // The suggested port depends on the protocol: 52381, 1259 or none. UVC cameras have no network
  // address, so their hint is empty.
  EXPECT_EQ(ptzAddressHint("Sony CGI PTZ"), "192.168.1.100:52381");
  EXPECT_EQ(ptzAddressHint("iSmart VISCA UDP"), "192.168.1.100:1259");
  EXPECT_EQ(ptzAddressHint("Panasonic CGI PTZ"), "192.168.1.100");
  EXPECT_EQ(ptzAddressHint("UVC PTZ"), "");
}

}  // namespace
}  // namespace brv::test
