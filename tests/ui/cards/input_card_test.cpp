/*
 * Tests one input card on its own, together with the plain functions that choose a card's state,
 * click action, play button look and collapsed size. The functions are checked against tables of
 * cases. A card is built from the shared store, then clicked or refreshed, and the outcome is read
 * from its widgets, the store or the recorded calls. What the first look depends on is therefore
 * set before the card is built, and a later change to that look needs refresh().
 */
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>

#include "cards_support.h"
#include "engine/engine.h"
#include "ui/cards/card_logic.h"
#include "ui/cards/input_card.h"
#include "ui/kit/button.h"
#include "ui/kit/theme.h"
#include "ui/monitors/gl_view.h"

namespace brv {

namespace {

using CardTest = test::CardsFixture;

}  // namespace

// The state asked for is always that of k1. Output wins over preview, as the first row shows, and
// a key in the tally counts as output even when another input is active. The tally is passed in as
// an argument, so nothing has to be published first.
TEST_F(CardTest, StateFollowsActivePreviewAndTally) {
  addInputs(3);
  ProductionState& p = Store::get().production;
  struct Case {
    std::optional<std::string> active, preview;
    std::set<std::string> tally;
    const char* want;
  };
  const Case cases[] = {
      {"k1", "k1", {}, "output"},       // Active and Preview at once
      {"k2", "k1", {}, "preview"},      // Preview only
      {"k2", "k3", {"k1"}, "output"},   // on air through an overlay or a mix
      {"k2", "k3", {}, ""},             // neither
      {std::nullopt, std::nullopt, {}, ""},
  };
  for (const Case& c : cases) {
    p.active = c.active;
    p.preview = c.preview;
    EXPECT_EQ(cardState(p, c.tally, "k1").toStdString(), c.want);
  }
}

// Overlay names count from 1 and indexes from 0, so "Overlay3" gives 2, while a missing or zero
// number gives -1, which is no channel. Transition indexes are held within 0 to 3 instead:
// "Transition7" gives 3 and "Transition0" gives 0. Names are case-sensitive, so "preview" is no
// action.
TEST_F(CardTest, ClickActionsByName) {
  struct Case {
    const char* action;
    ClickAction::Kind kind;
    int index;
  };
  const Case cases[] = {
      {"Preview", ClickAction::Preview, 0},      {"Cut", ClickAction::Cut, 0},
      {"QuickPlay", ClickAction::QuickPlay, 0},  {"Overlay3", ClickAction::Overlay, 2},
      {"Overlay", ClickAction::Overlay, -1},     {"Overlay0", ClickAction::Overlay, -1},
      {"Transition7", ClickAction::Transition, 3}, {"Transition0", ClickAction::Transition, 0},
      {"Transition", ClickAction::Transition, 0},  {"Transition2", ClickAction::Transition, 1},
      {"None", ClickAction::None, 0},            {"", ClickAction::None, 0},
      {"preview", ClickAction::None, 0},
  };
  for (const Case& c : cases) {
    const ClickAction a = parseClickAction(c.action);
    EXPECT_EQ(a.kind, c.kind) << c.action;
    // The other kinds carry no channel, so the 0 in their rows is only a filler and is not
    // compared.
    if (c.kind == ClickAction::Overlay || c.kind == ClickAction::Transition) {
      EXPECT_EQ(a.index, c.index) << c.action;
    }
  }
  // Digit strings beyond an int do not overflow into a channel.
  EXPECT_GE(parseClickAction("Overlay99999999999999999999").index, 16);
}

// The action is changed after the card is built and no refresh comes between, so a click has to
// look it up in the store at that moment.
TEST_F(CardTest, ThumbnailClicksRunTheClickAction) {
  addInputs(2);
  InputState& in = Store::get().production.inputs[1];
  InputCard card(Engine::get(), "k2", 208, nullptr);
  in.mouseClickAction = "Preview";
  card.thumbClick();
  EXPECT_EQ(Store::get().production.preview.value_or(""), "k2");
  Store::get().input("k2")->mouseClickAction = "Cut";
  card.thumbClick();
  EXPECT_EQ(Store::get().production.active.value_or(""), "k2");
  // "Overlay" without a number names no channel: nothing happens.
  Store::get().input("k2")->mouseClickAction = "Overlay";
  card.thumbClick();
  for (const OverlayState& o : Store::get().production.overlays) EXPECT_FALSE(o.input);
  Store::get().input("k2")->mouseClickAction = "Overlay3";
  card.thumbClick();
  EXPECT_EQ(Store::get().production.overlays[2].input.value_or(""), "k2");
}

// A collapsed strip keeps the height of the full card while its width drops to 18. For a 208 px
// card the picture is 208 * 9 / 16 = 117 high, and 22 + 43 come on top, 182 in all. Basic mode
// drops the 22, which leaves 160.
TEST_F(CardTest, CollapsedCardSizeAndPresses) {
  addInputs(1);
  Store::get().input("k1")->collapsed = true;
  {
    InputCard card(Engine::get(), "k1", 208, nullptr);
    EXPECT_TRUE(card.isCollapsed());
    EXPECT_EQ(card.size(), QSize(18, 117 + 22 + 43));
    EXPECT_EQ(card.thumbnail, nullptr);
  }
  Store::get().production.ui.basic = true;
  InputCard basic(Engine::get(), "k1", 208, nullptr);
  EXPECT_EQ(basic.size(), QSize(18, 117 + 43));
  QTest::mouseClick(&basic, Qt::LeftButton);
  EXPECT_EQ(Store::get().production.preview.value_or(""), "k1");
  // The right button undoes the collapse, the counterpart of the right press on a full card's
  // title bar.
  QTest::mouseClick(&basic, Qt::RightButton);
  EXPECT_FALSE(Store::get().input("k1")->collapsed);
  // The picture height is cut to whole pixels: 100 * 9 / 16 = 56.25 gives 56, and 65 is the same
  // 22 + 43 as above.
  EXPECT_EQ(collapsedCardSize(100, false), QSize(18, 56 + 65));
}

// isVisibleTo(&card) asks whether a part would show along with its card, so the checks do not
// depend on the card being on screen.
TEST_F(CardTest, RefreshFollowsBasicLockAndTriggers) {
  addInputs(1, "Video");
  InputState& in = *Store::get().input("k1");
  in.triggers.resize(3);
  in.triggers[0].enabled = true;
  in.triggers[1].enabled = false;
  in.triggers[2].enabled = false;
  in.category = 9;  // no colour of its own
  InputCard card(Engine::get(), "k1", 208, nullptr);
  test::showUnseen(card);
  EXPECT_EQ(card.thumbnail->toolTip(), "Triggers: 1 on, 2 off");
  EXPECT_TRUE(card.secondRow->isVisibleTo(&card));
  EXPECT_TRUE(card.closeButton->isVisibleTo(&card));
  EXPECT_EQ(card.findChild<QWidget*>("stripe")->styleSheet(), "background:transparent;");
  EXPECT_EQ(card.numberLabel->text(), "1");

  // The same card is refreshed, not built again, so its controls have to hide in place. With no
  // triggers left the tip must be empty rather than count "0 on, 0 off".
  Store::get().production.ui.basic = true;
  Store::get().production.ui.locked = true;
  in.triggers.clear();
  card.refresh();
  EXPECT_FALSE(card.secondRow->isVisibleTo(&card));
  EXPECT_FALSE(card.loopButton->isVisibleTo(&card));
  EXPECT_FALSE(card.playButton->isVisibleTo(&card));
  EXPECT_FALSE(card.closeButton->isVisibleTo(&card));
  EXPECT_EQ(card.thumbnail->toolTip(), "");
}

// The icon names what a press would do, not the present state: a running input shows "pause". Red
// is kept for a live picture that is frozen, and an input that is neither playable nor live gets a
// disabled button without an icon, though still with a tip.
TEST_F(CardTest, PlayButtonLooks) {
  struct Case {
    bool playable, live;
    const char* state;
    bool enabled;
    const char *icon, *tip;
    bool red;
  };
  const Case cases[] = {
      {false, true, "Paused", true, "play", "Resume the live picture", true},
      {false, true, "Running", true, "pause", "Live Pause: freeze the picture (audio continues)",
       false},
      {true, false, "Running", true, "pause", "Pause", false},
      {true, false, "Completed", true, "play", "Play", false},
      {false, false, "Paused", false, "", "Play", false},
  };
  for (const Case& c : cases) {
    const PlayLook look = playLook(c.playable, c.live, c.state);
    EXPECT_EQ(look.enabled, c.enabled) << c.state;
    EXPECT_EQ(look.icon.toStdString(), c.icon) << c.state;
    EXPECT_EQ(look.tip.toStdString(), c.tip) << c.state;
    EXPECT_EQ(look.live, c.red) << c.state;
  }
  // A card without a live source takes the playable branch.
  addInputs(1, "Video");
  Store::get().input("k1")->state = "Running";
  InputCard card(Engine::get(), "k1", 208, nullptr);
  EXPECT_EQ(card.playButton->toolTip(), "Pause");
  EXPECT_FALSE(card.playButton->isLive());
}

// Holding the input is not enough to light a channel's button: overlay 2 holds k1 too, but its
// phase is "off". Preview overlays come from the run-time status instead of the production, so the
// status is published before the card is built.
TEST_F(CardTest, OverlayButtonsShowChannelsAndPreviewOverlays) {
  addInputs(1);
  Store::get().production.overlays[1].input = "k1";
  Store::get().production.overlays[1].phase = "on";
  Store::get().production.overlays[2].input = "k1";
  Store::get().production.overlays[2].phase = "off";
  RunTimeStatus status;
  status.previewOverlays[4] = "k1";
  publishStatus(status);
  InputCard card(Engine::get(), "k1", 208, nullptr);
  EXPECT_TRUE(card.overlayButtons[1]->isOn());
  EXPECT_FALSE(card.overlayButtons[2]->isOn());
  EXPECT_TRUE(card.overlayButtons[4]->isPreview());
  EXPECT_FALSE(card.overlayButtons[0]->isPreview());
}

TEST_F(CardTest, PtzPanelOpensAndClosesWhenTheDeviceGoes) {
  addInputs(1);
  Store::get().input("k1")->ptz = PtzState{};
  Store::get().input("k1")->ptz->deviceType = "VISCA";
  Store::get().input("k1")->ptz->speed = 0.25;
  InputCard card(Engine::get(), "k1", 208, nullptr);
  test::showUnseen(card);
  ASSERT_TRUE(card.ptzButton->isVisibleTo(&card));
  // Taken before the click, as the open panel has to make the card ask for more height.
  const int closedHeight = card.sizeHint().height();
  card.ptzButton->click();
  ASSERT_NE(card.ptzPanel, nullptr);
  EXPECT_TRUE(card.ptzPanel->isVisibleTo(&card));
  EXPECT_TRUE(card.ptzButton->isOn());
  EXPECT_GT(card.sizeHint().height(), closedHeight);

  // One move on press, one stop on release, at the input's speed.
  auto* up = card.ptzPanel->findChild<Btn*>("PTZMoveUp");
  ASSERT_NE(up, nullptr);
  QTest::mousePress(up, Qt::LeftButton);
  QTest::mouseRelease(up, Qt::LeftButton);
  // The whole list is compared, so a move repeated while the button is held, or a second stop,
  // would fail here.
  EXPECT_EQ(calls, (std::vector<std::string>{"PTZMoveUp 0.25", "PTZMoveStop"}));
  calls.clear();
  // The panel is already open and is not refreshed, so the second press proves that the speed is
  // read at each press. Zoom also has a stop command of its own.
  Store::get().input("k1")->ptz->speed = 0.5;
  auto* zoom = card.ptzPanel->findChild<Btn*>("PTZZoomOut");
  QTest::mousePress(zoom, Qt::LeftButton);
  QTest::mouseRelease(zoom, Qt::LeftButton);
  EXPECT_EQ(calls, (std::vector<std::string>{"PTZZoomOut 0.5", "PTZZoomStop"}));

  // Without a device the refresh hides the open panel but keeps the object, which is why it can
  // still be asked for its visibility.
  Store::get().input("k1")->ptz.reset();
  card.refresh();
  EXPECT_FALSE(card.ptzButton->isVisibleTo(&card));
  EXPECT_FALSE(card.ptzPanel->isVisibleTo(&card));
}

TEST_F(CardTest, TitleBarRightPressCollapses) {
  addInputs(1);
  InputCard card(Engine::get(), "k1", 208, nullptr);
  // The press alone collapses the card, without waiting for the release, and it marks the
  // production as unsaved.
  QTest::mousePress(card.titleBar, Qt::RightButton);
  EXPECT_TRUE(Store::get().input("k1")->collapsed);
  EXPECT_TRUE(Store::get().production.unsaved);
}

}  // namespace brv
