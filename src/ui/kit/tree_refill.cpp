/*
 * Notes the key of the tree's selected row when constructed and selects the row with that key in
 * done(), so it must be built before the tree is cleared.
 */
#include "ui/kit/tree_refill.h"

#include <QSignalBlocker>
#include <QTreeWidget>

namespace brv {

namespace {

QString keyOf(const QTreeWidgetItem* item) {
  return item ? item->data(0, Qt::UserRole).toString() : QString();
}

}  // namespace

TreeRefill::TreeRefill(QTreeWidget* tree)
    : tree_(tree), anchor_(tree, [tree](int row) { return keyOf(tree->topLevelItem(row)); }) {
  if (const QTreeWidgetItem* current = tree->currentItem(); current && current->isSelected())
    chosen_ = keyOf(current);
}

void TreeRefill::done() {
  if (!chosen_.isEmpty())
    for (int row = 0; row < tree_->topLevelItemCount(); ++row)
      if (QTreeWidgetItem* item = tree_->topLevelItem(row); keyOf(item) == chosen_) {
        // Keeps the tree from reporting this as a new choice.
        const QSignalBlocker block(tree_);
        tree_->setCurrentItem(item);
        break;
      }
  // Comes last because reselecting can itself scroll.
  anchor_.keep();
}

}  // namespace brv
