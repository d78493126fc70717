#include "ui/kit/list_rows.h"

#include <QAbstractItemView>
#include <QStyledItemDelegate>

namespace brv {

namespace {

// A row asks for its height only: the view then lays every row out as wide
// as its viewport, and the painting elides what does not fit.
class RowsToWidth : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return {0, QStyledItemDelegate::sizeHint(option, index).height()};
  }
};

}  // namespace

void keepRowsToWidth(QAbstractItemView* view, Qt::TextElideMode mode) {
  if (!view) return;
  view->setTextElideMode(mode);
  view->setItemDelegate(new RowsToWidth(view));
  view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

}  // namespace brv
