/*
 * Builds a checkable menu from a vocabulary list and writes the picked entry into one string field
 * of the production's ui record. Both public menus go through one helper, and a pointer to member
 * tells it which field to read for the tick and which to write on a pick.
 */
#include "ui/guides/guide_menus.h"

#include <QMenu>
#include <QWidget>
#include <string>
#include <vector>

#include "app/store.h"
#include "state/vocab/picture_tables.h"
#include "ui/kit/menu_section.h"
#include "ui/kit/modal.h"

namespace brv::guides {

namespace {

void choiceMenu(QWidget* button, const QString& title, const std::vector<std::string>& entries,
                std::string UiState::*field) {
  QMenu menu;
  addMenuSection(menu, title);
  const std::string current = Store::get().production.ui.*field;
  for (const std::string& entry : entries) {
    QAction* action = menu.addAction(QString::fromStdString(entry));
    action->setCheckable(true);
    action->setChecked(entry == current);
    QObject::connect(action, &QAction::triggered, &menu, [entry, field] {
      Store::get().update([&](ProductionState& p) { p.ui.*field = entry; }, false);
    });
  }
  // Without a button the position handed on is a default QPoint, which is 0, 0.
  const QPoint at = button ? button->mapToGlobal(QPoint(0, button->height())) : QPoint();
  runMenu(menu, at);
}

}  // namespace

void waveformMenu(QWidget* button) {
  choiceMenu(button, "Waveform Monitor", vocab::waveformModes(), &UiState::waveform);
}

void safeAreaMenu(QWidget* button) {
  choiceMenu(button, "Safe Area", vocab::safeAreas(), &UiState::safeArea);
}

}  // namespace brv::guides
