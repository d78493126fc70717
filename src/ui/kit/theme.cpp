#include "ui/kit/theme.h"

#include <QApplication>
#include <QColor>
#include <QPalette>

namespace brv::theme {

QString styleSheet() {
  return QStringLiteral(
      "* { font-family: \"Inter\", \"Noto Sans\", \"DejaVu Sans\", sans-serif; font-size: 11px; }");
}

void applyTheme(const std::string& theme, const std::string& previewColour,
                const std::string& outputColour) {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (!app) return;
  QPalette palette;
  if (theme != "Light") {
    palette.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2e));
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x20));
    palette.setColor(QPalette::AlternateBase, QColor(0x33, 0x33, 0x36));
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3e));
    palette.setColor(QPalette::ButtonText, Qt::white);
  }
  const QColor preview(QString::fromStdString(previewColour));
  if (preview.isValid()) palette.setColor(QPalette::Highlight, preview);
  app->setPalette(palette);
  app->setProperty("brvOutputColour", QString::fromStdString(outputColour));
}

}  // namespace brv::theme
