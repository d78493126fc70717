/*
 * Placement and height calculation walk the same items with the same row-break rule, once setting
 * geometry and once only adding up. setGeometry and heightForWidth must therefore change together,
 * or the parent reserves a height that the rows do not match.
 */
#include "ui/kit/flow_layout.h"

#include <algorithm>

namespace brv {

FlowLayout::FlowLayout(QWidget* parent) : QLayout(parent) {}

// The layout owns its items; takeAt gives null once the list is empty, which ends the loop.
FlowLayout::~FlowLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) { itemList.push_back(item); }

QLayoutItem* FlowLayout::itemAt(int index) const {
  return index >= 0 && index < count() ? itemList[std::size_t(index)] : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
  if (index < 0 || index >= count()) return nullptr;
  QLayoutItem* item = itemList[std::size_t(index)];
  itemList.erase(itemList.begin() + index);
  invalidate();
  return item;
}

QSize FlowLayout::minimumSize() const {
  // Starting from -1 leaves the size invalid when no item is shown.
  int width = -1, height = -1;
  for (const QLayoutItem* item : itemList) {
    if (item->isEmpty()) continue;
    const QSize hint = item->sizeHint();
    width = std::max(width, hint.width());
    height = std::max(height, hint.height());
  }
  return {width, height};
}

void FlowLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  int x = rect.left(), y = rect.top(), rowHeight = 0;
  for (QLayoutItem* item : itemList) {
    if (item->isEmpty()) continue;
    const QSize hint = item->sizeHint();
    // The first item of a row is placed even when it is too wide, so no empty row arises. With
    // width 100, spacing 5 and items of 40, the third would start at 90 and end at 130, so it
    // wraps.
    if (x > rect.left() && x + hint.width() > rect.left() + rect.width()) {
      y += rowHeight + itemSpacing;
      rowHeight = 0;
      x = rect.left();
    }
    item->setGeometry(QRect(QPoint(x, y), hint));
    rowHeight = std::max(rowHeight, hint.height());
    x += hint.width() + itemSpacing;
  }
}

int FlowLayout::heightForWidth(int width) const {
  int total = 0, rowHeight = 0, rowWidth = 0;
  for (const QLayoutItem* item : itemList) {
    if (item->isEmpty()) continue;
    const QSize hint = item->sizeHint();
    // rowWidth carries the trailing gap just as x does above.
    if (rowWidth > 0 && hint.width() + rowWidth > width) {
      total += rowHeight + itemSpacing;
      rowHeight = 0;
      rowWidth = 0;
    }
    rowHeight = std::max(rowHeight, hint.height());
    rowWidth += itemSpacing + hint.width();
  }
  return total + rowHeight;
}

}  // namespace brv
