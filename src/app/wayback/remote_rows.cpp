/*
 * Keeps one predicate per blob name and counts the rows it accepts. A mutex guards the map because
 * counting may run on another thread than registration.
 */
#include "app/wayback/remote_rows.h"

#include <map>
#include <mutex>

#include "state/call_origin.h"

namespace brv {

namespace {

struct Registered {
  std::mutex lock;
  std::map<std::string, WaybackRemoteRow> byBlob;
};

Registered& registered() {
  static Registered r;
  return r;
}

}  // namespace

void setWaybackRemoteRows(const std::string& blob, WaybackRemoteRow isRemote) {
  Registered& r = registered();
  const std::lock_guard lock(r.lock);
  if (isRemote)
    r.byBlob[blob] = std::move(isRemote);
  else
    r.byBlob.erase(blob);
}

bool waybackRowOriginRemote(const nlohmann::json& row) {
  if (!row.is_object()) return false;
  const auto origin = row.find("origin");
  if (origin == row.end() || !origin->is_string()) return false;
  return CallOrigin::fromName(origin->get_ref<const std::string&>()).remote();
}

std::size_t waybackRemoteRowsOf(const std::string& blob, const nlohmann::json& rows) {
  WaybackRemoteRow isRemote;
  {
    Registered& r = registered();
    const std::lock_guard lock(r.lock);
    const auto it = r.byBlob.find(blob);
    if (it == r.byBlob.end()) return 0;
    // Copied so that it runs after the lock is released: a long count does not hold up
    // registration, and the predicate stays valid if its entry is erased meanwhile. It must
    // therefore be callable off the GUI thread.
    isRemote = it->second;
  }
  if (!rows.is_array()) return 0;
  std::size_t remote = 0;
  for (const nlohmann::json& row : rows) remote += isRemote(row) ? 1 : 0;
  return remote;
}

}  // namespace brv
