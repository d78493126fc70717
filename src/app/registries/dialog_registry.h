// Windows by id: a feature registers, under a short id ("titleDesigner"), a
// function that opens or raises its window, and optionally one that returns
// the window while it exists. Menus, the tools table, named functions and
// the test harness then open or toggle a window knowing only its id. Ids
// are compared exactly. Filled while modules start, read afterwards; GUI
// thread only.
#pragma once

#include <QString>
#include <functional>
#include <map>
#include <vector>

class QObject;

namespace brv {

class DialogRegistry {
 public:
  using Opener = std::function<void()>;
  // The window (a QWidget) of the id, or null.
  using Getter = std::function<QObject*()>;

  static std::map<QString, Opener>& map();
  static std::map<QString, Getter>& windows();

  // Stores (or replaces) the opener of an id; true.
  static bool add(const QString& id, Opener opener);
  // Stores (or replaces) the window getter of an id; true.
  static bool addWindow(const QString& id, Getter getter);
  // Runs the opener; false when the id is not registered.
  static bool open(const QString& id);
  // Closes the window of the id when it is open and visible, else opens
  // it; false when it cannot be opened.
  static bool toggle(const QString& id);
};

// The entries of the Tools menu, by `order` and, within one order, in
// registration order.
class ToolsMenuRegistry {
 public:
  struct Entry {
    QString title;
    std::function<void()> action;
    QString group;  // empty: the "More" group
    // Where the module's entries stand in the menu, lower first, whatever
    // order the modules start in.
    int order = 1000;
  };
  static std::vector<Entry>& list();
  static bool add(Entry entry);
};

}  // namespace brv
