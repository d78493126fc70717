#include "ui/kit/button.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QStyle>

namespace brv {

Btn::Btn(const QString& text, const QString& tooltip, QWidget* parent)
    : QPushButton(text, parent) {
  if (!tooltip.isEmpty()) setToolTip(tooltip);
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::ArrowCursor);
}

void Btn::setState(bool& member, const char* property, bool value) {
  if (member == value) return;
  member = value;
  setProperty(property, value);
  repolish();
}

void Btn::repolish() {
  style()->unpolish(this);
  style()->polish(this);
  update();
}

void Btn::setOn(bool value) { setState(on_, "on", value); }
void Btn::setLive(bool value) { setState(live_, "live", value); }
void Btn::setPreview(bool value) { setState(preview_, "preview", value); }
void Btn::setWarn(bool value) { setState(warn_, "warn", value); }

void Btn::setCentre(bool value) {
  setProperty("centre", value);
  repolish();
}

void Btn::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    Q_EMIT rightClicked();
    event->accept();
    return;
  }
  QPushButton::mousePressEvent(event);
}

SplitBtn::SplitBtn(const QString& text, const QString& tooltip, QWidget* parent)
    : QWidget(parent) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  main = new Btn(text, tooltip, this);
  arrow = new Btn(QString::fromUtf8("▾"), QString(), this);
  arrow->setFixedWidth(14);
  arrow->setStyleSheet("padding: 1px 0px;");
  layout->addWidget(main);
  layout->addWidget(arrow);
  connect(main, &QPushButton::clicked, this, [this] { Q_EMIT clicked(); });
  connect(main, &Btn::rightClicked, this, [this] { Q_EMIT menuRequested(QCursor::pos()); });
  connect(arrow, &QPushButton::clicked, this,
          [this] { Q_EMIT menuRequested(arrow->mapToGlobal(QPoint(0, arrow->height()))); });
}

}  // namespace brv
