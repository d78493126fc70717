#include <QDropEvent>
#include <QMimeData>

#include "cards_support.h"
#include "engine/engine.h"
#include "test_support.h"
#include "ui/cards/input_card.h"
#include "ui/main/category_square.h"

namespace brv {

namespace {

using DragTest = test::CardsFixture;

std::string order() {
  std::string out;
  for (const InputState& in : Store::get().production.inputs) out += in.key.substr(1);
  return out;
}

// Drops the input with key `from` on the card of `to`; true when accepted.
bool dropOn(const std::string& from, const std::string& to) {
  InputCard card(Engine::get(), to, 208, nullptr);
  QMimeData data;
  data.setData(kInputMimeType, QByteArray::fromStdString(from));
  QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
  enter.ignore();
  QCoreApplication::sendEvent(&card, &enter);
  EXPECT_EQ(enter.isAccepted(), card.dropHover());
  QDropEvent drop(QPointF(5, 5), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
  drop.ignore();
  QCoreApplication::sendEvent(&card, &drop);
  EXPECT_FALSE(card.dropHover());
  test::processPending();
  return enter.isAccepted() && drop.isAccepted();
}

}  // namespace

TEST_F(DragTest, DroppedInputTakesTheTargetsNumber) {
  struct Case {
    const char *from, *to, *order;
    bool accepted;
  };
  const Case cases[] = {
      {"k1", "k3", "2314", true},
      {"k4", "k2", "1423", true},
      {"k2", "k2", "1234", false},  // a card never takes its own input
  };
  for (const Case& c : cases) {
    Store::get().production.inputs.clear();
    addInputs(4);
    EXPECT_EQ(dropOn(c.from, c.to), c.accepted) << c.from << " on " << c.to;
    EXPECT_EQ(order(), c.order) << c.from << " on " << c.to;
    EXPECT_EQ(Store::get().input(c.from)->number, c.accepted ? Store::get().indexOf(c.from) + 1
                                                            : std::stoi(c.from + 1));
  }
}

TEST_F(DragTest, CollapsedCardsTakeDropsAndOtherFormatsAreRefused) {
  addInputs(2);
  Store::get().input("k2")->collapsed = true;
  EXPECT_TRUE(dropOn("k1", "k2"));
  InputCard card(Engine::get(), "k1", 208, nullptr);
  QMimeData text;
  text.setText("k2");
  QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, &text, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&card, &enter);
  EXPECT_FALSE(enter.isAccepted());
}

}  // namespace brv
