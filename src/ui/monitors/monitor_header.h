// The 19-pixel strip above a monitor: the number of the input on it in a
// box of the preview or output colour, and its title.
#pragma once

#include <QColor>
#include <QWidget>

class QLabel;

namespace brv {

class MonitorHeader : public QWidget {
  Q_OBJECT
 public:
  MonitorHeader(bool isPreview, QWidget* parent);
  // The input on the monitor; 0 and an empty title for none.
  void set(int number, const QString& title);

  QLabel* numberLabel;
  QLabel* titleLabel;
  const bool isPreview;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void applyNumberColour();
  QColor numberColour_;
};

}  // namespace brv
