/*
 * Fills an input card's thumbnail and gear menus for inputs placed in the store and compares the
 * entries, written out as texts, with the exact list expected. Some entries are then triggered,
 * and their effect is read from the fixture's record of calls or from the store. The last test
 * opens the menus themselves and takes the input away while they are up.
 */
#include <QMenu>
#include <QPointer>
#include <QTimer>

#include "app/registries/input_menu_registry.h"
#include "cards_support.h"
#include "engine/catalog/function_engine.h"
#include "engine/catalog_slots.h"
#include "engine/engine.h"
#include "ui/cards/input_card.h"
#include "ui/ui_kit_support.h"

namespace brv {

namespace {

class CardMenuTest : public test::CardsFixture {
 protected:
  void TearDown() override {
    // Registry entries outlive a test: left in place they would add lines to the exact lists other
    // tests compare, and an action that captured this fixture would point at a destroyed one.
    InputMenuRegistry::list().clear();
    Catalog::browserFlags() = {};
    CardsFixture::TearDown();
  }
  // The card and menu last only for this call; the texts returned are copies. A submenu shows up
  // as its own label alone, without what is inside it.
  std::vector<std::string> thumbTexts(const std::string& key) {
    InputCard card(Engine::get(), key, 208, nullptr);
    QMenu menu;
    EXPECT_TRUE(card.fillThumbMenu(menu));
    return texts(menu);
  }
};

using Texts = std::vector<std::string>;

}  // namespace

TEST_F(CardMenuTest, TypeGroups) {
  addTypedInput("t", "Title", "Lower third");
  addTypedInput("b", "Browser", "Page");
  InputState& list = addTypedInput("l", "List", "Clips");
  list.list = ListState{};
  // With the flag false on both items the menu offers neither, just the disabled "(empty list)"
  // line.
  list.list->items = {{"/a/one.mp4", false, {}}, {"/a/two.mp4", false, {}}};
  InputState& video = addTypedInput("v", "Video", "Clip");
  video.rate = 1.0;
  addTypedInput("p", "Photos", "Slides");
  addTypedInput("c", "Colour", "Red");

  EXPECT_EQ(thumbTexts("t"), (Texts{"Title Editor", "Reload"}));
  // Without the browser's flags hook: mouse on, keyboard off.
  EXPECT_EQ(thumbTexts("b"),
            (Texts{"Go Back", "Go Forward", "Reload", "-", "Keyboard Enabled", "*Mouse Enabled",
                   "Interact…", "-", "Properties", "-", "Reset"}));
  EXPECT_EQ(thumbTexts("l"), (Texts{"[(empty list)]", "-", "Previous", "Next", "Shuffle",
                                    "Edit List…", "-", "Reset"}));
  EXPECT_EQ(thumbTexts("v"), (Texts{"PlayBack Speed", "Restart", "-", "Reset"}));
  EXPECT_EQ(thumbTexts("p"),
            (Texts{"First Slide", "Previous", "Next", "SlideShow Settings", "-", "Reset"}));
  EXPECT_EQ(thumbTexts("c"), (Texts{"Reset"}));
}

TEST_F(CardMenuTest, SpeedsAndListEntries) {
  InputState& video = addTypedInput("v", "Video", "Clip");
  video.rate = 1.0;
  InputState& list = addTypedInput("l", "List", "Clips");
  list.list = ListState{};
  // The first item's flag is false, so it is left out, but the others keep their place in the
  // list: the texts start at "2.". The third carries a name, shown instead of its file name.
  list.list->items = {{"/a/one.mp4", false, {}}, {"/a/two.mp4", true, {}},
                      {"/a/three.mp4", true, std::string("Third")}};
  // Counted from 0, so 2 marks the third item, "*3. Third".
  list.selectedIndex = 2;
  InputCard card(Engine::get(), "v", 208, nullptr);
  QMenu menu;
  card.fillThumbMenu(menu);
  QMenu* speeds = menu.actions()[0]->menu();
  ASSERT_NE(speeds, nullptr);
  EXPECT_EQ(texts(*speeds), (Texts{"0.25x", "0.5x", "0.75x", "*1x", "1.25x", "1.5x", "2x"}));
  // 0.3 equals none of the offered speeds, so no entry is checked. The same card fills a second
  // menu, which shows that the rate is read afresh at each fill.
  Store::get().input("v")->rate = 0.3;
  QMenu other;
  card.fillThumbMenu(other);
  for (const std::string& t : texts(*other.actions()[0]->menu())) EXPECT_NE(t[0], '*');
  // Entry 1 is "0.5x", hence the recorded call "SetRate 0.5".
  other.actions()[0]->menu()->actions()[1]->trigger();
  EXPECT_EQ(calls, Texts{"SetRate 0.5"});

  EXPECT_EQ(thumbTexts("l"), (Texts{"2. two.mp4", "*3. Third", "-", "Previous", "Next", "Shuffle",
                                    "Edit List…", "-", "Reset"}));
}

TEST_F(CardMenuTest, RegistryEntriesAboveAndBelow) {
  addTypedInput("c", "Colour", "Red");
  InputMenuEntry top;
  top.label = "top";
  top.atTop = true;
  top.submenu = [](QMenu& m, const std::string& key) { m.addAction("Top " + QString::fromStdString(key)); };
  // A copy of top that differs only in its condition: the input here is a Colour, so a second "Top
  // c" must not appear.
  InputMenuEntry hidden = top;
  hidden.visible = [](const InputState& in) { return in.type == "Title"; };
  InputMenuEntry below;
  below.label = "Below";
  below.action = [this](const std::string& key) { calls.push_back("below " + key); };
  InputMenuEntry below2;
  below2.label = "Sub";
  below2.submenu = [](QMenu& m, const std::string&) { m.addAction("inner"); };
  InputMenuRegistry::add(top);
  InputMenuRegistry::add(hidden);
  InputMenuRegistry::add(below);
  InputMenuRegistry::add(below2);
  InputCard card(Engine::get(), "c", 208, nullptr);
  QMenu menu;
  card.fillThumbMenu(menu);
  // With atTop the submenu callback's actions land straight in the menu and the label "top" is not
  // shown; below, "Sub" is an entry and "inner" stays inside it.
  EXPECT_EQ(texts(menu), (Texts{"Top c", "-", "Below", "Sub", "-", "Reset"}));
  // Index 2 is "Below", after "Top c" and the separator.
  menu.actions()[2]->trigger();
  EXPECT_EQ(calls, Texts{"below c"});
  menu.actions().back()->trigger();
  EXPECT_EQ(calls.back(), "ResetInput");
}

TEST_F(CardMenuTest, GearMenuAndGoneInput) {
  addTypedInput("c", "Colour", "Red");
  InputCard card(Engine::get(), "c", 208, nullptr);
  QMenu gear;
  ASSERT_TRUE(card.fillGearMenu(gear));
  EXPECT_EQ(texts(gear), (Texts{"Create Virtual Input", "Create Snapshot"}));
  gear.actions()[0]->trigger();
  ASSERT_EQ(Store::get().production.inputs.size(), 2u);
  EXPECT_EQ(Store::get().production.inputs[1].virtualOf, "c");
  // The card outlives its input here: filling must then return false and leave the menu empty.
  Store::get().production.inputs.clear();
  QMenu none;
  EXPECT_FALSE(card.fillThumbMenu(none));
  EXPECT_TRUE(none.isEmpty());
}

}  // namespace brv

namespace brv {

// A card's menus open while a controller removes the input, or an open
// replaces the show: the menu closes and says so, and the program goes on.
TEST_F(CardMenuTest, AMenuOfAnInputThatGoesCloses) {
  for (bool gear : {false, true}) {
    for (bool byOpen : {false, true}) {
      SCOPED_TRACE(std::string(gear ? "gear" : "thumbnail") +
                   (byOpen ? ", the show replaced" : ", removed"));
      addTypedInput("t", "Title", "Lower third");
      InputCard card(Engine::get(), "t", 208, nullptr);
      // Toasts of an earlier round would otherwise satisfy the check for the closing message.
      test::clearToasts();
      bool stayed = false;
      {
        // Runs with the menu already open, so the input goes while the menu is showing.
        test::ModalAnswers answers({[&](QWidget& menu) {
          if (byOpen)
            Store::get().update([](ProductionState& p) { p = ProductionState(); }, false);
          else
            Engine::get().functions().execute(makeCall("RemoveInput", "t"), CallOrigin::Tcp);
          QPointer<QWidget> shown(&menu);
          // A fallback for a menu that fails to close by itself: after 30 seconds it is closed
          // here and stayed fails the test. The menu is the timer's context, so the timer does
          // nothing once the menu is destroyed.
          QTimer::singleShot(30000, &menu, [shown, &stayed] {
            if (!shown || !shown->isVisible()) return;
            stayed = true;
            shown->close();
          });
        }});
        if (gear)
          card.gearMenu(QPoint(10, 10));
        else
          card.thumbMenu(QPoint(10, 10));
        EXPECT_EQ(answers.count(), 1);
      }
      EXPECT_FALSE(stayed);
      // Confirms that the input really went, so the menu did not close for another reason.
      EXPECT_FALSE(std::as_const(Store::get()).input("t"));
      EXPECT_TRUE(test::toastTexts().join('\n').contains("Lower third) is gone: its menu closed"))
          << test::toastTexts().join('\n').toStdString();
    }
  }
}

}  // namespace brv
