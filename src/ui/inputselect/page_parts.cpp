/*
 * Builds the plain Qt widgets that input pages are assembled from: an empty body with its layout,
 * wrapped text labels with a fixed style, and a page stacking such a label over a body. Widgets
 * come back without a parent, so the caller must place them in a layout or parent that takes
 * ownership.
 */
#include "ui/inputselect/page_parts.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace brv {

PageBody pageBody() {
  auto* widget = new QWidget;
  widget->setProperty("light", true);
  auto* layout = new QVBoxLayout(widget);
  layout->setContentsMargins(14, 12, 14, 12);
  layout->setSpacing(8);
  return {widget, layout};
}

QLabel* hintBanner(const QString& text) {
  auto* label = new QLabel(text);
  label->setWordWrap(true);
  label->setStyleSheet("background:#000;color:#fff;padding:7px 12px;font-size:12px;");
  return label;
}

QLabel* colouredNote(const QString& text, const QString& colour) {
  auto* label = new QLabel(text);
  label->setWordWrap(true);
  label->setStyleSheet(
      QString("background:%1;color:#fff;padding:7px 10px;font-size:12px;").arg(colour));
  return label;
}

QWidget* withBanner(const QString& hint, QWidget* body) {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(hintBanner(hint));
  // Stretch 1 hands the spare height to the body; the banner keeps the height of its text.
  layout->addWidget(body, 1);
  return page;
}

}  // namespace brv
