#include "ui/kit/row_anchor.h"

#include <QAbstractItemView>
#include <QScrollBar>
#include <utility>

namespace brv {

namespace {

QModelIndex rowIndex(const QAbstractItemView* view, int row) {
  return view->model() ? view->model()->index(row, 0, view->rootIndex()) : QModelIndex();
}

// The top of the row's cells in the viewport; a row in sight has part of
// itself inside it.
bool rowInSight(const QAbstractItemView* view, int row, int* top) {
  const QRect cell = view->visualRect(rowIndex(view, row));
  if (!cell.isValid()) return false;
  *top = cell.top();
  return cell.bottom() >= 0 && cell.top() < view->viewport()->height();
}

}  // namespace

RowAnchor::RowAnchor(QAbstractItemView* view, RowKey key, Prefer prefer)
    : view_(view), key_(std::move(key)) {
  if (!view_ || !view_->model() || view_->model()->rowCount(view_->rootIndex()) == 0) return;
  int row = prefer == Prefer::Selected && view_->currentIndex().isValid() &&
                    view_->selectionModel() &&
                    view_->selectionModel()->isRowSelected(view_->currentIndex().row(),
                                                           view_->rootIndex())
                ? view_->currentIndex().row()
                : -1;
  int top = 0;
  if (const QModelIndex current = view_->currentIndex(); current.isValid()) {
    int currentTop = 0;
    currentInSight_ = rowInSight(view_, current.row(), &currentTop);
  }
  if (row < 0 || !rowInSight(view_, row, &top)) {
    const QModelIndex first = view_->indexAt(QPoint(1, 1));
    if (!first.isValid()) return;
    row = first.row();
    if (!rowInSight(view_, row, &top)) return;
  }
  row_ = row;
  top_ = top;
  value_ = view_->verticalScrollBar()->value();
  anchor_ = key_(row);
}

void RowAnchor::keep() {
  if (row_ < 0 || anchor_.isNull() || !view_->model()) return;
  const int rows = view_->model()->rowCount(view_->rootIndex());
  // Rows come in above the anchor more often than below it: the search
  // starts where it stood and goes both ways.
  int found = -1;
  for (int step = 0; found < 0 && (row_ - step >= 0 || row_ + step < rows); ++step) {
    if (row_ + step < rows && key_(row_ + step) == anchor_)
      found = row_ + step;
    else if (step > 0 && row_ - step >= 0 && row_ - step < rows && key_(row_ - step) == anchor_)
      found = row_ - step;
  }
  if (found < 0) return;
  // The scroll bar's range follows the rows at once, not at the next
  // layout.
  view_->doItemsLayout();
  QScrollBar* bar = view_->verticalScrollBar();
  if (view_->verticalScrollMode() == QAbstractItemView::ScrollPerItem) {
    // One step a row: the rows that came in above (or went) are scrolled
    // past, from where the view stood (a row chosen again meanwhile may
    // have scrolled it).
    bar->setValue(value_ + (found - row_));
  } else if (const QRect cell = view_->visualRect(rowIndex(view_, found)); cell.isValid()) {
    bar->setValue(bar->value() + (cell.top() - top_));
  }
  // A current row the operator had in sight stays there (the operator's own
  // Add or Down); one scrolled away from is left where it is.
  if (currentInSight_ && view_->currentIndex().isValid()) view_->scrollTo(view_->currentIndex());
}

}  // namespace brv
