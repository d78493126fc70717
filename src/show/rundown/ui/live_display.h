// The on-air display across the top of the Rundown window: the show's state
// badge, the segment on air and the next one, the segment countdown with its
// progress bar, and the show figures. It paints itself from the rundown
// afresh on every repaint and keeps nothing.
#pragma once

#include <QWidget>

namespace brv::show {

class LiveDisplay : public QWidget {
  Q_OBJECT

 public:
  explicit LiveDisplay(QWidget* parent = nullptr) : QWidget(parent) {}
  QSize sizeHint() const override { return {900, 122}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace brv::show
