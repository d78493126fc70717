#include <QColor>
#include <QDropEvent>
#include <QImage>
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
    EXPECT_EQ(Store::get().input(c.from)->number,
              c.accepted ? Store::get().indexOf(c.from) + 1 : std::stoi(c.from + 1));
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

// The mark of a card an input is dragged over stands above its title bar
// and picture, down its whole left edge, and goes when the drag leaves.
TEST_F(DragTest, TheDropMarkShowsAboveTheTitleBarAndPicture) {
  addInputs(2);
  InputCard card(Engine::get(), "k2", 208, nullptr);
  card.show();
  ASSERT_TRUE(test::waitFor([&] { return card.isVisible() && card.height() > 40; }));
  ASSERT_NE(card.titleBar, nullptr);
  const int title = card.titleBar->geometry().center().y();
  const int picture = card.height() / 2;
  ASSERT_GT(picture, card.titleBar->geometry().bottom());
  const auto leftEdge = [&] {
    const QImage shot = card.grab().toImage();
    return std::vector<QColor>{shot.pixel(1, title), shot.pixel(1, picture),
                               shot.pixel(1, card.height() - 2)};
  };
  const std::vector<QColor> before = leftEdge();
  ASSERT_NE(before[0], QColor("#FFFFFF")) << "the title bar is not white itself";
  QMimeData data;
  data.setData(kInputMimeType, QByteArrayLiteral("k1"));
  QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&card, &enter);
  ASSERT_TRUE(card.dropHover());
  EXPECT_EQ(leftEdge(), std::vector<QColor>(3, QColor("#FFFFFF")))
      << "over the title bar, the picture and down to the card's foot";
  QDragLeaveEvent leave;
  QCoreApplication::sendEvent(&card, &leave);
  EXPECT_FALSE(card.dropHover());
  // The picture is the input's own, drawn meanwhile; the title bar and the
  // foot are as they were.
  const std::vector<QColor> after = leftEdge();
  EXPECT_EQ(after[0], before[0]);
  EXPECT_EQ(after[2], before[2]);
}

}  // namespace brv
