// A layout that places its items left to right and wraps into rows.
#pragma once

#include <QLayout>
#include <QList>

namespace brv {

// Holds its items as raw pointers, which the destructor deletes; takeAt hands an item back to the
// caller, who then owns it.
class FlowLayout : public QLayout {
 public:
  FlowLayout(QWidget* parent, int margin, int spacing);
  ~FlowLayout() override;

  void addItem(QLayoutItem* item) override;
  int count() const override { return int(items_.size()); }
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize minimumSize() const override;
  // This covers the largest single item, not the rows; their height comes from heightForWidth.
  QSize sizeHint() const override { return minimumSize(); }
  void setGeometry(const QRect& rect) override;

 private:
  // Returns the height the rows need, margins included, and moves the items only when apply is
  // true.
  int place(const QRect& rect, bool apply) const;
  QList<QLayoutItem*> items_;
};

}  // namespace brv
