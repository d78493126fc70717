/*
 * Calls FlowLayout's geometry and size functions directly on fixed-size widgets, so no window is
 * shown and no event loop has to run. FlowBench sets zero margins and a spacing of 3, which lets
 * the expected rectangles be worked out by hand.
 */
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

#include "ui/kit/flow_layout.h"

namespace brv {

namespace {

struct FlowBench {
  QWidget host;
  FlowLayout* flow = new FlowLayout(&host);
  std::vector<QWidget*> items;

  explicit FlowBench(std::initializer_list<int> widths, int height = 168) {
    flow->setContentsMargins(0, 0, 0, 0);
    flow->setSpacing(3);
    for (int w : widths) {
      auto* item = new QWidget(&host);
      item->setFixedSize(w, height);
      flow->addWidget(item);
      items.push_back(item);
    }
  }
};

}  // namespace

TEST(FlowLayout, WrapsTheMixerRowAtTheRightEdge) {
  FlowBench bench({20, 106, 20, 106, 106});
  bench.flow->setGeometry(QRect(0, 0, 300, 400));
  // Each x is the previous x plus that item's width plus 3: 0 + 20 + 3 = 23, 23 + 106 + 3 = 132,
  // 132 + 20 + 3 = 155. The fifth item would span 264 to 370, past 300, so it wraps to y 168 + 3 =
  // 171.
  const int xs[] = {0, 23, 132, 155};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(bench.items[std::size_t(i)]->geometry(), QRect(xs[i], 0, i % 2 ? 106 : 20, 168))
        << "item " << i;
  }
  EXPECT_EQ(bench.items[4]->geometry(), QRect(0, 171, 106, 168));
  EXPECT_EQ(bench.flow->heightForWidth(300), 168 + 3 + 168);
  // Placement starts at the rectangle's corner; margins are not applied.
  bench.flow->setContentsMargins(9, 9, 9, 9);
  bench.flow->setGeometry(QRect(5, 7, 300, 400));
  EXPECT_EQ(bench.items[0]->geometry().topLeft(), QPoint(5, 7));
}

TEST(FlowLayout, OneItemPerRowInANarrowWidthAndHiddenItemsSkipped) {
  FlowBench bench({20, 106, 50}, 10);
  EXPECT_EQ(bench.flow->heightForWidth(1), 10 + 3 + 10 + 3 + 10);
  bench.items[1]->hide();
  // The hidden item takes neither a row nor a gap, so one height and one spacing drop out.
  EXPECT_EQ(bench.flow->heightForWidth(1), 10 + 3 + 10);
  bench.flow->setGeometry(QRect(0, 0, 80, 100));
  EXPECT_EQ(bench.items[2]->geometry(), QRect(23, 0, 50, 10));
  EXPECT_EQ(bench.flow->sizeHint(), QSize(50, 10));
  EXPECT_EQ(bench.flow->minimumSize(), bench.flow->sizeHint());
}

TEST(FlowLayout, EmptyLayoutAndOutOfRangeIndexes) {
  FlowBench bench({});
  EXPECT_EQ(bench.flow->heightForWidth(300), 0);
  EXPECT_FALSE(bench.flow->sizeHint().isValid());
  FlowBench hidden({30});
  hidden.items[0]->hide();
  EXPECT_FALSE(hidden.flow->sizeHint().isValid());
  EXPECT_EQ(hidden.flow->heightForWidth(300), 0);
  EXPECT_EQ(hidden.flow->takeAt(hidden.flow->count()), nullptr);
  EXPECT_EQ(hidden.flow->itemAt(-1), nullptr);
  // takeAt passes ownership of the layout item to the caller; the widget still belongs to host.
  std::unique_ptr<QLayoutItem> taken(hidden.flow->takeAt(0));
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(hidden.flow->count(), 0);
}

}  // namespace brv
