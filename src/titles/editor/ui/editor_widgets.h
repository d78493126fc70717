// Small pieces both title editors share: vector tool icons by name, the
// colour dialog, the text form of a colour and the colour swatch button.
#pragma once

#include <QColor>
#include <QIcon>
#include <QPushButton>
#include <QString>
#include <functional>

namespace brv::titles {

// The icon `name` drawn in `colour`, size x size logical pixels; an unknown
// name (names are case-sensitive) gives a transparent icon.
QIcon toolIcon(const QString& name, const QColor& colour, int size);
// The colour dialog with an alpha channel (run through the modal runner);
// an invalid colour when cancelled.
QColor pickColour(QWidget* parent, const QColor& initial, const QString& title);
// "#RRGGBB" in upper case, followed by "AA" when the colour is not opaque.
QString cssHex(const QColor& colour);

// A button that shows a colour over a checkerboard and opens the colour
// dialog when clicked.
class Swatch : public QPushButton {
 public:
  Swatch(QWidget* parent, int width, int height);
  // Repaints only when the colour differs; never calls onPicked.
  void setColour(const QColor& colour);
  const QColor& colour() const { return colour_; }
  // Called with the colour picked in the dialog (also when unchanged).
  std::function<void(const QColor&)> onPicked;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void pick();
  QColor colour_ = Qt::white;
};

}  // namespace brv::titles
