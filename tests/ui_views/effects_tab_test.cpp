// The Effects page on a real store: adding, removing, moving, and the
// selected effect's strength, file and crop.
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QStackedWidget>
#include <QTabWidget>

#include "../ui/ui_kit_support.h"
#include "input_settings_support.h"
#include "picture_tabs_support.h"
#include "state/input_state.h"
#include "theme_kept.h"
#include "ui/kit/theme.h"

namespace brv::test {
namespace {

using EffectsPage = InputSettingsFixture;

// The Add menu opens from a dark page and is drawn in the theme's colours.
TEST_F(EffectsPage, TheAddMenuIsInTheThemesColours) {
  const ThemeKept themeKept;
  theme::applyTheme("Blue", "#FF8C00", "#006400");
  InputSettingsWindow* w = open("a", "Effects");
  QWidget* page = w->pages()->currentWidget();
  QColor inside;
  ModalAnswers answers({[&](QWidget& modal) {
    auto* menu = qobject_cast<QMenu*>(&modal);
    ASSERT_TRUE(menu);
    inside = menu->grab().toImage().pixelColor(menu->width() - 3, 2);
    menu->close();
  }});
  pushButton(page, "Add Effect")->click();
  settle();
  EXPECT_EQ(inside.name(), theme::bg.name());
  EXPECT_EQ(inside.name(), "#1b2b44");
  theme::applyTheme("Charcoal8", "#FF8C00", "#006400");
}

TEST_F(EffectsPage, AddRemoveMoveAndEditTheSelectedEffect) {
  InputSettingsWindow* w = open("a", "Effects");
  QWidget* page = w->pages()->currentWidget();
  auto* list = page->findChild<QListWidget*>("effectList");
  ASSERT_NE(list, nullptr);
  EXPECT_FALSE(page->findChild<QTabWidget*>()->isVisibleTo(page));
  EXPECT_FALSE(pushButton(page, "Remove Effect")->isEnabled());

  for (const char* name : {"Gaussian Blur", "LUT", "Alpha Mask", "LUT"}) {
    ModalAnswers answers({pick(name)});
    pushButton(page, "Add Effect")->click();
    settle();
  }
  const auto& effects = store.input("a")->effects;
  ASSERT_EQ(effects.size(), 4u);
  EXPECT_DOUBLE_EQ(effects[0].strength, 0.1);
  EXPECT_DOUBLE_EQ(effects[1].strength, 1.0);
  EXPECT_FALSE(effects[0].id.empty());
  EXPECT_NE(effects[0].id, effects[1].id);
  EXPECT_EQ(list->item(2)->text(), "Alpha Mask      Effect 3");
  EXPECT_EQ(list->currentRow(), 3);
  EXPECT_FALSE(pushButton(page, "Add Effect")->isEnabled());  // four at most

  // The alpha mask: no strength, its file row and note; no file shows None.
  list->setCurrentRow(2);
  settle();
  EXPECT_FALSE(sliderLabelled(page, "Strength")->isVisibleTo(page));
  EXPECT_EQ(page->findChild<QLineEdit*>("effectFile")->text(), "None");
  // Crop X1 past X2 stops at X2 (input 1920 wide).
  store.updateInput("a", [](InputState& s) { s.effects[2].crop.x2 = 0.5; }, true);
  settle();
  sliderLabelled(page, "Crop X1")->field()->setValue(1500);
  settle();
  EXPECT_DOUBLE_EQ(store.input("a")->effects[2].crop.x1, 0.5);

  // Switching off through the check box; moving up; up at the top changes nothing.
  list->item(2)->setCheckState(Qt::Unchecked);
  settle();
  EXPECT_FALSE(store.input("a")->effects[2].enabled);
  pushButton(page, "Move Up")->click();
  settle();
  EXPECT_EQ(store.input("a")->effects[1].type, "AlphaMask");
  EXPECT_EQ(list->currentRow(), 1);
  list->setCurrentRow(0);
  settle();
  const auto before = store.input("a")->effects;
  pushButton(page, "Move Up")->click();
  settle();
  EXPECT_EQ(store.input("a")->effects, before);

  // Removing index 3 selects 2; removing index 0 selects 0.
  list->setCurrentRow(3);
  settle();
  pushButton(page, "Remove Effect")->click();
  settle();
  EXPECT_EQ(store.input("a")->effects.size(), 3u);
  EXPECT_EQ(list->currentRow(), 2);
  list->setCurrentRow(0);
  settle();
  pushButton(page, "Remove Effect")->click();
  settle();
  EXPECT_EQ(store.input("a")->effects.size(), 2u);
  EXPECT_EQ(list->currentRow(), 0);
  EXPECT_EQ(store.input("a")->effects[0].type, "AlphaMask");
}

}  // namespace
}  // namespace brv::test
