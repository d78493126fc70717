#include <QComboBox>
#include <QKeyEvent>
#include <QTest>

#include "cards_support.h"
#include "engine/engine.h"
#include "test_support.h"
#include "ui/cards/card_logic.h"
#include "ui/cards/input_card.h"
#include "ui/cards/input_card_list.h"
#include "ui/cards/mix_chooser.h"

namespace brv {

namespace {

using ListTest = test::CardsFixture;

std::vector<std::string> keysOf(const InputCardList& list) {
  std::vector<std::string> out;
  for (const InputCard* c : list.cards()) out.push_back(c->key());
  return out;
}

}  // namespace

TEST_F(ListTest, CardsAreReusedByIdentity) {
  addInputs(3);
  InputCardList list(Engine::get(), nullptr);
  ASSERT_EQ(list.cards().size(), 3u);
  const std::vector<InputCard*> before = list.cards();

  // A change that keeps the signature builds nothing.
  Store::get().input("k2")->audio.volume = 50;
  list.rebuild();
  EXPECT_EQ(list.cards(), before);

  // Collapsing one input rebuilds only its card.
  Store::get().input("k2")->collapsed = true;
  list.rebuild();
  EXPECT_EQ(list.cards()[0], before[0]);
  EXPECT_NE(list.cards()[1], before[1]);
  EXPECT_TRUE(list.cards()[1]->isCollapsed());
  EXPECT_EQ(list.cards()[2], before[2]);

  // The input size (or basic mode) rebuilds all.
  const std::vector<InputCard*> collapsed = list.cards();
  Store::get().settings.display.inputSize = "160x90";
  list.rebuild();
  for (std::size_t i = 0; i < 3; ++i) EXPECT_NE(list.cards()[i], collapsed[i]);
}

TEST_F(ListTest, FilterAndSearch) {
  addTypedInput("a", "Colour", "Camera 1").category = 3;
  addTypedInput("b", "Colour", "Webcam");
  addTypedInput("c", "Colour", "Cmera");
  InputCardList list(Engine::get(), nullptr);
  Store::get().production.ui.categoryFilter = 3;
  list.rebuild();
  EXPECT_EQ(keysOf(list), std::vector<std::string>{"a"});
  Store::get().production.ui.categoryFilter = 0;
  Store::get().production.ui.search = "CAM";
  list.rebuild();
  EXPECT_EQ(keysOf(list), (std::vector<std::string>{"a", "b"}));
  Store::get().production.ui.search.clear();
  list.rebuild();
  EXPECT_EQ(keysOf(list), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(ListTest, AfterCardHookAndWidths) {
  addInputs(2);
  InputCardList::afterCard() = [](const std::string& key, QWidget* parent) -> QWidget* {
    return key == "k1" ? new QWidget(parent) : nullptr;
  };
  InputCardList list(Engine::get(), nullptr);
  InputCardList::afterCard() = {};
  ASSERT_EQ(list.extras().size(), 2u);
  EXPECT_NE(list.extras()[0], nullptr);
  EXPECT_EQ(list.extras()[1], nullptr);
  EXPECT_EQ(cardWidth("x100"), 208);
  EXPECT_EQ(cardWidth("160x90"), 160);
  EXPECT_EQ(cardWidth("99999999999999x1"), 999999);
}

TEST_F(ListTest, MixPanelNeverListsItself) {
  addInputs(2);
  InputState& mix = addTypedInput("mx", "Mix", "Mix A");
  mix.mix = MixState{};
  mix.mix->preview = "gone";
  mix.mix->active = "k2";
  InputCard card(Engine::get(), "mx", 208, nullptr);
  ASSERT_NE(card.mixPanel, nullptr);
  auto* preview = card.mixPanel->findChild<QComboBox*>("mixPreview");
  auto* active = card.mixPanel->findChild<QComboBox*>("mixActive");
  ASSERT_EQ(preview->count(), 3);
  EXPECT_EQ(preview->itemText(0), "None");
  for (int i = 0; i < preview->count(); ++i) EXPECT_NE(preview->itemData(i).toString(), "mx");
  EXPECT_EQ(preview->currentText(), "None");  // a removed input shows None
  EXPECT_EQ(active->currentText(), "2 Input 2");

  // Retitling one rebuilds the list; a virtual copy of a Mix has no panel.
  Store::get().input("k1")->title = "Renamed";
  card.refresh();
  EXPECT_EQ(preview->itemText(1), "1 Renamed");
  InputState& copy = addTypedInput("vm", "Mix", "Virtual - Mix A");
  copy.virtualOf = "mx";
  EXPECT_EQ(InputCard(Engine::get(), "vm", 208, nullptr).mixPanel, nullptr);
  Store::get().input("mx")->mix->controls = false;
  card.refresh();
  EXPECT_FALSE(card.mixPanel->isVisibleTo(&card));
}

}  // namespace brv
