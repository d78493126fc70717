// The building blocks every Add Input page is made of: the white page body,
// the black hint banner and the coloured note.
#pragma once

#include <QString>

class QLabel;
class QVBoxLayout;
class QWidget;

namespace brv {

struct PageBody {
  QWidget* widget;
  QVBoxLayout* layout;
};

// A light widget with margins 14, 12, 14, 12 and spacing 8.
PageBody pageBody();
QLabel* hintBanner(const QString& text);
QLabel* colouredNote(const QString& text, const QString& colour);
// A banner above a page body: the widget holding both.
QWidget* withBanner(const QString& hint, QWidget* body);

}  // namespace brv
