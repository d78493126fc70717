// A layout that places its items left to right in their order and starts a
// new row when the next item would cross the right edge. Every item gets
// exactly its size hint; hidden items are skipped. The contents margins are
// not applied by the placement: a container that wants a border sets its
// own contents margins.
#pragma once

#include <QLayout>
#include <vector>

namespace brv {

class FlowLayout : public QLayout {
 public:
  explicit FlowLayout(QWidget* parent = nullptr);
  ~FlowLayout() override;

  void addItem(QLayoutItem* item) override;
  Qt::Orientations expandingDirections() const override { return {}; }
  // The largest size-hint width and height of the shown items; invalid
  // when none is shown.
  QSize minimumSize() const override;
  void setGeometry(const QRect& rect) override;
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  int count() const override { return int(itemList.size()); }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override { return minimumSize(); }

  // One gap, between neighbours in a row and between rows.
  int spacing() const override { return itemSpacing; }
  void setSpacing(int spacing) override { itemSpacing = spacing; }

 private:
  std::vector<QLayoutItem*> itemList;
  int itemSpacing = 0;
};

}  // namespace brv
