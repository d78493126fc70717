// A list or table filled anew while it is open (a row a remote caller's
// change brought in above, a version listed as it comes) keeps the
// operator's row where it was in the view: the selected row when it is in
// sight (or, for a list whose rows the operator moves with buttons, the
// top row in sight), else the top row in sight. Without it the rows in
// sight move down by as many as came in above, and a click aimed at one
// lands on another.
#pragma once

#include <QString>
#include <functional>

class QAbstractItemView;

namespace brv {

class RowAnchor {
 public:
  // Names a row of the view's model by what it shows (a version's path, a
  // segment's id), so that it is found again after the filling.
  using RowKey = std::function<QString(int row)>;

  enum class Prefer { Selected, TopInSight };

  // Notes the row to keep in place, before the view is filled anew.
  RowAnchor(QAbstractItemView* view, RowKey key, Prefer prefer = Prefer::Selected);
  // Scrolls the view so that the row noted (found again by its key) stands
  // where it stood, a current row that was in sight staying in sight; nothing when it is
  // gone or was not in sight.
  void keep();

 private:
  QAbstractItemView* view_;
  RowKey key_;
  QString anchor_;
  int row_ = -1;
  int top_ = 0;    // the row's top in the viewport
  int value_ = 0;  // the scroll bar's value
  bool currentInSight_ = false;
};

}  // namespace brv
