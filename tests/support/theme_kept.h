#pragma once

#include <QApplication>
#include <QString>

#include "ui/kit/theme.h"

namespace brv::test {

// Held by a test that applies a theme: when it ends, the default theme's
// colours are back and the application has the style sheet it found (none,
// as a test program starts), whatever the theme applied on the way. The
// theme sets the application's sheet only when it changes, so a sheet left
// behind would show in the tests after it in some orders and not others.
class ThemeKept {
 public:
  ThemeKept() : sheet_(qApp->styleSheet()) {}
  ~ThemeKept() {
    theme::applyTheme("Charcoal8", "#FF8C00", "#006400");
    qApp->setStyleSheet(sheet_);
  }
  ThemeKept(const ThemeKept&) = delete;
  ThemeKept& operator=(const ThemeKept&) = delete;

 private:
  QString sheet_;
};

}  // namespace brv::test
