/*
 * Builds a menu's section title as a disabled widget action whose label is styled to look like a
 * heading.
 */
#include "ui/kit/menu_section.h"

#include <QLabel>
#include <QMenu>
#include <QWidgetAction>

namespace brv {

QAction* addMenuSection(QMenu& menu, const QString& text) {
  auto* action = new QWidgetAction(&menu);
  action->setText(text);
  // Disabled, so the title cannot be triggered like an entry.
  action->setEnabled(false);
  auto* label = new QLabel(text);
  label->setObjectName(QStringLiteral("menuSection"));
  // Read once, here: the menu's "dark" property must be set before its sections are added, or they
  // get the light colours.
  const bool dark = menu.property("dark").toBool();
  // A bold title over a thin rule, indented like the entries' text.
  label->setStyleSheet(
      QStringLiteral("QLabel#menuSection{font-weight:700;color:%1;background:transparent;"
                     "padding:4px 24px 3px 10px;border-bottom:1px solid %2;"
                     "margin:0 4px 2px 4px;}")
          .arg(dark ? QStringLiteral("#D8DADD") : QStringLiteral("#000000"),
               dark ? QStringLiteral("#3E4854") : QStringLiteral("#C8C8C8")));
  action->setDefaultWidget(label);
  menu.addAction(action);
  return action;
}

}  // namespace brv
