// Dragging input cards: a card carries its input's key under the
// application's own MIME format; a drop on another card gives the dragged
// input that card's number.
#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QPalette>
#include <QPointer>
#include <QTimer>

#include "app/store.h"
#include "engine/engine.h"
#include "ui/cards/input_card.h"
#include "ui/main/category_square.h"
#include "ui/monitors/gl_view.h"
#include "ui/monitors/monitor_view.h"

namespace brv {

namespace {
const char* const kInputMime = kInputMimeType;
}

void InputCard::startDrag() {
  auto* drag = new QDrag(this);
  auto* data = new QMimeData;
  data->setData(kInputMime, QByteArray::fromStdString(key_));
  drag->setMimeData(data);
  if (thumbnail) {
    const QImage shot =
        thumbnail->glView() ? thumbnail->glView()->grabFramebuffer() : thumbnail->grab().toImage();
    const QPixmap image = QPixmap::fromImage(
        shot.scaled(width_ / 2, width_ * 9 / 32, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    if (!image.isNull()) {
      drag->setPixmap(image);
      drag->setHotSpot(QPoint(image.width() / 2, image.height() / 2));
    }
  }
  // A nested event loop: the card may be gone when it returns, so nothing
  // after it touches the card.
  drag->exec(Qt::MoveAction);
}

void InputCard::dragEnterEvent(QDragEnterEvent* event) {
  const QMimeData* data = event->mimeData();
  if (data && data->hasFormat(kInputMime) && data->data(kInputMime).toStdString() != key_) {
    event->acceptProposedAction();
    setDropHover(true);
  } else {
    event->ignore();
  }
}

void InputCard::dragLeaveEvent(QDragLeaveEvent*) { setDropHover(false); }

void InputCard::setDropHover(bool on) {
  dropHover_ = on;
  if (on && !dropMark_) {
    dropMark_ = new QWidget(this);
    dropMark_->setObjectName("cardDropMark");
    dropMark_->setAttribute(Qt::WA_TransparentForMouseEvents);
    dropMark_->setAutoFillBackground(true);
    QPalette palette = dropMark_->palette();
    palette.setColor(QPalette::Window, QColor("#FFFFFF"));
    dropMark_->setPalette(palette);
  }
  if (dropMark_) {
    // Above the title bar and the picture, down the whole left edge.
    dropMark_->setGeometry(0, 0, 3, height());
    dropMark_->raise();
    dropMark_->setVisible(on);
  }
  update();
}

void InputCard::dropEvent(QDropEvent* event) {
  setDropHover(false);
  const QMimeData* data = event->mimeData();
  const InputState* in = std::as_const(Store::get()).input(key_);
  if (!data || !in || !data->hasFormat(kInputMime)) return;
  const std::string dropped = data->data(kInputMime).toStdString();
  if (dropped == key_) return;
  const int number = in->number;
  QTimer::singleShot(
      0, [&list = engine_.inputList(), dropped, number] { list.move(dropped, number); });
  event->acceptProposedAction();
}

}  // namespace brv
