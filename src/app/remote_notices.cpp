#include "app/remote_notices.h"

#include <cstdint>
#include <map>

#include "app/edit_authors.h"
#include "app/gui_thread.h"
#include "app/wayback/room.h"

namespace brv {

namespace {

struct Notices {
  std::map<int, std::function<void(const std::string&)>> listeners;
  int nextId = 1;
  // What was told, with the operator's edit revision then.
  std::map<std::string, std::uint64_t> told;
};

Notices& notices() {
  static Notices state;
  return state;
}

}  // namespace

int addRemoteChangeListener(std::function<void(const std::string& what)> listener) {
  const int id = notices().nextId++;
  notices().listeners.emplace(id, std::move(listener));
  return id;
}

void removeRemoteChangeListener(int id) { notices().listeners.erase(id); }

void tellRemoteChange(const std::string& what) {
  BRV_GUI_THREAD_ONLY();
  Notices& n = notices();
  const std::uint64_t operatorRevision = operatorEditRevision();
  if (const auto it = n.told.find(what); it != n.told.end() && it->second == operatorRevision)
    return;
  // The operator's setting as it was is kept first, or nothing changes.
  requireWayBackRoom(WayBackChange::Setting);
  n.told[what] = operatorRevision;
  // A listener may add or remove listeners: it runs on a copy of the list.
  const auto listeners = n.listeners;
  for (const auto& [id, listener] : listeners) listener(what);
}

void forgetRemoteChangeNotices() { notices().told.clear(); }

}  // namespace brv
