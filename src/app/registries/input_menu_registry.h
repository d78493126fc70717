// Extra entries of an input card's context menu that features add: the card
// shows each entry whose test passes for the input and runs its action with
// the input's key. GUI thread only; filled while modules start.
#pragma once

#include <QString>
#include <functional>
#include <string>
#include <vector>

class QMenu;

namespace brv {

struct InputState;

struct InputMenuEntry {
  QString label;
  std::function<bool(const InputState&)> visible;
  std::function<void(const std::string& key)> action;
  // Fills a submenu instead of running `action`; may be empty.
  std::function<void(QMenu&, const std::string& key)> submenu;
  // True: `submenu` fills the top of the card's menu directly, above the
  // card's own items; false: an item or submenu after a separator below
  // them.
  bool atTop = false;
};

class InputMenuRegistry {
 public:
  static std::vector<InputMenuEntry>& list();
  static void add(InputMenuEntry entry) { list().push_back(std::move(entry)); }
};

}  // namespace brv
