// Completing a settings value, the per-output defaults and the output row
// widgets.
#include <QPushButton>

#include "engine/plan/multiview_layouts.h"
#include "settings_support.h"
#include "ui/settings/output_slot_widgets.h"
#include "ui/settings/settings_completion.h"

namespace brv::test {
namespace {

using Completion = SettingsWindowTest;

TEST_F(Completion, ListsReachTheirCountsAndOverlaysSixteenFlags) {
  AppSettings s;
  s.display.fullscreen = {FullscreenOutput{}};
  s.display.fullscreen[0].source = "";
  // Longer than wanted, to show that completion also cuts: 20 flags become 16.
  s.display.fullscreen[0].overlays = std::vector<bool>(20, false);
  s.outputs.slots.resize(2);
  // Shorter than wanted: the three false flags must survive and the thirteen added ones be true,
  // as the vector named padded spells out below.
  s.outputs.slots[1].overlays = {false, false, false};
  s.outputs.multiView.clear();
  s.external.outputs.resize(1);
  // Three of ten entries. The stored ones stay as they are, and each added one gets its index plus
  // one as tally, so entry 3 gets 4 and entry 9 gets 10.
  s.tally.arduino = {{7, 1, 1}, {2, 0, 0}, {3, 0, 0}};
  completeSettings(s);
  EXPECT_EQ(s.display.fullscreen.size(), 4u);
  EXPECT_EQ(s.outputs.slots.size(), 8u);
  EXPECT_EQ(s.outputs.multiView.size(), 2u);
  EXPECT_EQ(s.external.outputs.size(), 4u);
  ASSERT_EQ(s.tally.arduino.size(), 10u);
  // An empty source counts as not set and is filled in, although the entry itself was there.
  EXPECT_EQ(s.display.fullscreen[0].source, "Output");
  EXPECT_EQ(s.display.fullscreen[1].display, "None");
  for (const auto& fs : s.display.fullscreen) EXPECT_EQ(fs.overlays.size(), 16u);
  for (const auto& slot : s.outputs.slots) EXPECT_EQ(slot.overlays.size(), 16u);
  std::vector<bool> padded(3, false);
  padded.resize(16, true);
  EXPECT_EQ(s.outputs.slots[1].overlays, padded);
  EXPECT_EQ(s.tally.arduino[0].tally, 7);
  EXPECT_EQ(s.tally.arduino[3].tally, 4);
  EXPECT_EQ(s.tally.arduino[9].tally, 10);
  EXPECT_EQ(s.tally.arduino[9].preview, 0);
}

TEST_F(Completion, DefaultSlotAndMultiView) {
  OutputSlot slot;
  slot.source = "Preview";
  slot.srtSettings.bitrate = 1;
  defaultOutputSlot(slot);
  // Comparing with a fresh slot covers every compared field, including those not changed above.
  EXPECT_EQ(slot, OutputSlot{});
  EXPECT_EQ(slot.srtSettings.quality, "H264 2mbps AAC 128kbps");
  EXPECT_EQ(slot.srtSettings.bitrate, 2000);
  EXPECT_EQ(slot.srtSettings.keyframe, 2);
  MultiViewSettings mv;
  // A preset other than the default, so that the check for 0 shows a real reset.
  mv.preset = 4;
  defaultMultiViewSettings(mv);
  ASSERT_EQ(mv.slots.size(), 8u);
  EXPECT_EQ(mv.slots[0].source, "1");
  EXPECT_EQ(mv.slots[7].source, "8");
  EXPECT_EQ(mv.titleLocation, "Top");
  EXPECT_EQ(mv.headings, "PreviewOutput");
  EXPECT_EQ(mv.preset, 0);
}

TEST_F(Completion, PictureChoicesCountMixesThatAreNoCopies) {
  // With no inputs in the production just the five fixed choices are left; mixes and inputs are
  // added after them.
  EXPECT_EQ(outputSourceChoices().size(), 5u);
  InputState mix1;
  mix1.key = "m1";
  mix1.type = "Mix";
  mix1.title = "Studio";
  mix1.number = 1;
  InputState copy = mix1;
  copy.key = "m2";
  // virtualOf marks this input as a copy of m1. It is skipped when mixes are counted but still
  // listed as an input.
  copy.virtualOf = "m1";
  copy.number = 2;
  InputState untitled;
  untitled.key = "c";
  untitled.type = "Colour";
  untitled.title = "";
  untitled.number = 3;
  store.production.inputs = {mix1, copy, untitled};
  const auto choices = outputSourceChoices();
  // Five fixed choices, one mix and three inputs. The mix comes at index 5, the inputs at 6 to 8.
  ASSERT_EQ(choices.size(), 9u);
  // Mix numbers start at 2 for the first mix input, whatever that input's own number is.
  EXPECT_EQ(choices[5], std::make_pair(QString("Mix2"), QString("Mix 2 - Studio")));
  EXPECT_EQ(choices[6].first, "Input1");
  EXPECT_EQ(choices[8], std::make_pair(QString("Input3"), QString("3 ")));
}

TEST_F(Completion, LayoutIconSizeColoursAndToggleStyle) {
  const QPixmap icon = multiViewLayoutIcon(0, 58);
  // The height is 9/16 of the width, rounded: 58 gives 32.625, so 33. The device-independent size
  // keeps this true on scaled screens.
  EXPECT_EQ(icon.deviceIndependentSize().toSize(), QSize(58, 33));
  // An index past the table shows the last layout instead of reading beyond the end, as the
  // comparison below confirms.
  const QImage past = multiViewLayoutIcon(1000, 48).toImage();
  EXPECT_EQ(past.size(), QSize(48, 27));
  EXPECT_EQ(past.pixelColor(0, 0), QColor("#111"));
  const int last = static_cast<int>(kMultiviewLayouts.size()) - 1;
  EXPECT_EQ(multiViewLayoutIcon(1000, 48).toImage(), multiViewLayoutIcon(last, 48).toImage());
  // The inner height leaves out the 2px border at top and bottom: 41 - 4 = 37.
  EXPECT_EQ(styleToggleButton(true, 41),
            "QPushButton{border:2px solid #0B9A0B;background:transparent;padding:0px;"
            "min-height:37px;max-height:37px;}");
  EXPECT_TRUE(styleToggleButton(false, 35).endsWith(" QPushButton:hover{border-color:#9CC9F5;}"));
}

TEST_F(Completion, OverlayButtonLabelsAndMenu) {
  std::vector<bool> flags(16, true);
  std::vector<std::function<void()>> refreshers;
  int changes = 0;
  QPushButton* button = overlaysButton([&flags]() -> std::vector<bool>& { return flags; },
                                       [&changes] { ++changes; }, refreshers);
  ASSERT_EQ(refreshers.size(), 1u);
  // The label is set by the refresher the button registered, so it is run once before the text is
  // read.
  refreshers[0]();
  EXPECT_EQ(button->text(), QString::fromUtf8("All On  ▾"));
  {
    // Stinger 8, then the menu opens again and is closed without a choice.
    ModalAnswers answers({pick("Stinger 8"), closeIt()});
    button->click();
    // The second opening may come after click() has returned, so the answers are waited for.
    EXPECT_TRUE(waitFor([&answers] { return answers.count() == 2; }));
  }
  // "Stinger 8" is the last of the 16 flags, and choosing it flips the flag from on to off.
  EXPECT_FALSE(flags[15]);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(button->text(), QString::fromUtf8("Custom  ▾"));
  {
    ModalAnswers answers({pick("Turn All Off")});
    button->click();
  }
  EXPECT_EQ(flags, std::vector<bool>(16, false));
  EXPECT_EQ(button->text(), QString::fromUtf8("All Off  ▾"));
  // An empty list reads as all on, which agrees with completion adding missing flags as true.
  EXPECT_EQ(overlaysLabel({}), QString::fromUtf8("All On  ▾"));
  delete button;
}

}  // namespace
}  // namespace brv::test
