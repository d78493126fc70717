// Widgets that features add to the main window's status bar: each factory
// builds its widget with the status bar as parent, in registration order,
// when the main window is built.
#pragma once

#include <functional>
#include <vector>

class QWidget;

namespace brv {

class StatusBarRegistry {
 public:
  using Factory = std::function<QWidget*(QWidget* parent)>;
  static std::vector<Factory>& list();
  static bool add(Factory factory);
};

}  // namespace brv
