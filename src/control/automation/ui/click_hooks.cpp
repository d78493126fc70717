/*
 * Registers named actions that click a button or select a row in whichever automation window is
 * open. The widget is looked up by object name when the hook runs, not when it is registered, so
 * hooks can exist before their window does.
 */
#include "control/automation/ui/click_hooks.h"

#include <QAbstractButton>
#include <QApplication>
#include <QListWidget>
#include <QTableWidget>
#include <QWidget>

#include "app/registries/dialog_registry.h"

namespace brv::automation {

namespace {

// Checks each visible top-level window itself before its descendants; the first match wins.
QWidget* findVisible(const QString& name) {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (!top->isVisible()) continue;
    if (top->objectName() == name) return top;
    if (auto* child = top->findChild<QWidget*>(name)) return child;
  }
  return nullptr;
}

}  // namespace

void registerClickHooks(const QStringList& names) {
  for (const QString& name : names)
    DialogRegistry::add(QStringLiteral("click:") + name, [name] {
      // The cast gives null both for a missing widget and for one that is no button, so either
      // case does nothing.
      if (auto* button = qobject_cast<QAbstractButton*>(findVisible(name))) button->click();
    });
}

void registerSelectHooks(const QString& name, int count) {
  for (int i = 0; i < count; ++i)
    DialogRegistry::add(QStringLiteral("select:%1#%2").arg(name).arg(i), [name, i] {
      QWidget* widget = findVisible(name);
      // Rows count from 0, so row i exists only when the count is above i.
      if (auto* table = qobject_cast<QTableWidget*>(widget)) {
        if (table->rowCount() > i) table->selectRow(i);
      } else if (auto* list = qobject_cast<QListWidget*>(widget)) {
        if (list->count() > i) list->setCurrentRow(i);
      }
    });
}

}  // namespace brv::automation
