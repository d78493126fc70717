#include "ui/kit/toast.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>

#include "ui/main_window.h"

namespace brv {

void showToast(const QString& text, int ms) {
  auto* label = new QLabel(text);
  label->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint);
  label->setStyleSheet("background: rgba(20,20,20,230); color: white; padding: 10px 16px;");
  label->adjustSize();
  QRect area;
  if (QWidget* w = MainWindow::instance())
    area = w->geometry();
  else if (QScreen* s = QGuiApplication::primaryScreen())
    area = s->geometry();
  label->move(area.x() + (area.width() - label->width()) / 2,
              area.y() + area.height() - 90 - label->height());
  label->show();
  QTimer::singleShot(ms, label, &QObject::deleteLater);
}

}  // namespace brv
