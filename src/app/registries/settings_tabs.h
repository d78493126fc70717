// Pages that features add to the Settings window. Each entry becomes one
// tab, after the Scripting page and before Alerts, in registration order;
// its page is built the first time the tab is selected, and the tab is
// selected by its title (`openSettings("OSC")`). Modules append from their
// initialisers; GUI thread only.
#pragma once

#include <QString>
#include <functional>
#include <utility>
#include <vector>

class QWidget;

namespace brv {

struct SettingsTab {
  QString title;  // the tab's title, also the name it is opened by
  // Builds the page; empty, or a null result, gives an empty page.
  std::function<QWidget*()> build;
  // Runs after OK stored the window's settings; may be empty.
  std::function<void()> onApply;
  QString icon;  // icon name of the tab
  // Before OK stores anything: why a setting of the page would be refused
  // where it is used, and the object name of its field; an empty text lets
  // OK go on. May be empty.
  std::function<std::pair<QString, QString>()> refusal{};
};

class SettingsTabRegistry {
 public:
  static std::vector<SettingsTab>& list();
  static bool add(SettingsTab tab);
};

}  // namespace brv
