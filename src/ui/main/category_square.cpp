/*
 * Paints one filter square and turns mouse and drag input into production changes through the
 * Store. A press writes the square's index as the category filter, and a drop writes it as the
 * category of the input whose key the drag carries. The selected flag and the name are set from
 * outside, while the drag handlers alone keep the hover flag; the paint code reads all three.
 */
#include "ui/main/category_square.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QMimeData>
#include <QPainter>
#include <QToolTip>

#include "app/store.h"
#include "state/vocab/interface_tables.h"
#include "ui/kit/input_dialogs.h"

namespace brv {

// The fallback goes by index alone: a production list of three names gives indexes 0 to 2 and the
// built-in table the rest, and an index outside both gives an empty string. A production name that
// is empty is returned as it is.
QString categoryName(int index) {
  const auto& names = Store::get().production.categoryNames;
  if (index >= 0 && index < int(names.size())) return QString::fromStdString(names[index]);
  if (index >= 0 && index < int(kCategoryNames.size()))
    return QString::fromStdString(kCategoryNames[index]);
  return {};
}

CategorySquare::CategorySquare(int index, QWidget* parent) : QWidget(parent), index_(index) {
  setFixedSize(22, 18);
  setAcceptDrops(true);
  setCursor(Qt::PointingHandCursor);
  QFont f = font();
  f.setPixelSize(11);
  setFont(f);
}

bool CategorySquare::event(QEvent* event) {
  // The text is made at the moment the tip is asked for, so a renamed category shows up here
  // without a refresh.
  if (event->type() == QEvent::ToolTip) {
    setToolTip(index_ == 0 ? QString("Show all Inputs (double-click to name the colours)")
                           : QString("Show Inputs assigned to %1 category (double-click to rename, "
                                     "drag an Input here to assign it)")
                                 .arg(categoryName(index_)));
  }
  return QWidget::event(event);
}

void CategorySquare::mousePressEvent(QMouseEvent*) {
  const int index = index_;
  Store::get().update([index](ProductionState& p) { p.ui.categoryFilter = index; }, false);
}

// Qt sends the first press before the double-click, so the filter has already moved to this
// category when the names open.
void CategorySquare::mouseDoubleClickEvent(QMouseEvent*) { openCategoryNames(index_); }

void CategorySquare::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QColor fill(QString::fromStdString(
      index_ >= 0 && index_ < int(kCategoryColours.size()) ? kCategoryColours[index_] : "#000000"));
  p.fillRect(rect(), fill);
  p.setPen(QColor(255, 255, 255, 30));
  // A one pixel pen draws its right and bottom lines just outside the rectangle given, hence the
  // -1.
  p.drawRect(rect().adjusted(0, 0, -1, -1));
  if (!name_.isEmpty()) {
    p.setPen(fill.lightnessF() > 0.55 ? Qt::black : Qt::white);
    const QString shown = QFontMetrics(font()).elidedText(name_, Qt::ElideRight, width() - 10);
    p.drawText(rect().adjusted(5, 0, -5, 0), Qt::AlignCenter, shown);
  }
  const QRect frame = rect().adjusted(1, 1, -1, -1);
  if (selected) {
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    p.drawRect(frame);
  }
  if (dropHover_) {
    p.setPen(QPen(Qt::white, 2, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin));
    p.drawRect(frame);
  }
}

void CategorySquare::dragEnterEvent(QDragEnterEvent* event) {
  if (!event->mimeData()->hasFormat(kInputMimeType)) return;
  event->acceptProposedAction();
  dropHover_ = true;
  update();
}

void CategorySquare::dragLeaveEvent(QDragLeaveEvent*) {
  dropHover_ = false;
  update();
}

void CategorySquare::dropEvent(QDropEvent* event) {
  // Qt sends no leave event after a drop, so the hover frame has to be cleared here too.
  dropHover_ = false;
  update();
  const std::string key = event->mimeData()->data(kInputMimeType).toStdString();
  const int index = index_;
  Store::get().update(
      [&](ProductionState& p) {
        for (InputState& in : p.inputs)
          if (in.key == key) in.category = index;
      },
      true);
  event->acceptProposedAction();
}

void CategorySquare::setName(const QString& name) {
  if (name == name_) return;
  name_ = name;
  int width = 22;
  if (!name.isEmpty()) {
    const int w = QFontMetrics(font()).horizontalAdvance(name);
    // A 60 px name gives a 72 px square, a 9 px one stays at 22, and from 128 px on the width is
    // 140. The text area is 10 px narrower than the square, so names wider than 130 px are elided
    // when painted.
    width = w < 10 ? 22 : w < 128 ? w + 12 : 140;
  }
  setFixedSize(width, 18);
  update();
}

}  // namespace brv
