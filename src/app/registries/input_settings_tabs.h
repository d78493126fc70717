// Extra tabs of the Input Settings window that features add (a scoreboard,
// an SDI data page, a script input's controls). The window shows, after
// "General", every entry whose `applies` is empty or true for its input, in
// registration order, and builds the page from the input key when the tab
// is first selected. Filled while modules start, read when a window opens;
// GUI thread only.
#pragma once

#include <QString>
#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace brv {

struct InputState;

struct InputSettingsTab {
  QString name;
  std::function<bool(const InputState&)> applies;  // empty: every input
  std::function<QWidget*(const std::string& key)> build;
};

class InputSettingsTabRegistry {
 public:
  static std::vector<InputSettingsTab>& list();
  static bool add(InputSettingsTab tab);
};

}  // namespace brv
