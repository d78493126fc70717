// Two small label widgets: a label followed by an arrow glyph, and a narrow
// vertical tab with rotated text.
#pragma once

#include <QLabel>

namespace brv {

// A label followed by a small arrow glyph: 0 none, 1 left and right, 2 up
// above down, 3 left, 4 right, 5 up, 6 down.
class ArrowLabel : public QLabel {
  Q_OBJECT
 public:
  using QLabel::QLabel;
  int arrowKind = 0;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class VTab : public QWidget {
  Q_OBJECT
 public:
  explicit VTab(const QString& text, QWidget* parent = nullptr);
  bool active = true;
  QString text;

 Q_SIGNALS:
  void clicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
};

}  // namespace brv
