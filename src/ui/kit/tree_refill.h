// A tree's rows filled anew, often and whole (a meeting's participants, read
// again every few hundred milliseconds): the row the operator chose stays
// chosen, found again by its key, and the rows in sight stay where they
// were, however many came in above or went. Each row's key is its first
// column's Qt::UserRole data (a participant's id).
#pragma once

#include <QString>

#include "ui/kit/row_anchor.h"

class QTreeWidget;

namespace brv {

class TreeRefill {
 public:
  // Notes the chosen row and the rows in sight, before the tree is cleared.
  explicit TreeRefill(QTreeWidget* tree);
  // After the filling: chooses the row again (none when it went) and puts
  // the rows in sight back in place.
  void done();

 private:
  QTreeWidget* tree_;
  RowAnchor anchor_;
  QString chosen_;
};

}  // namespace brv
