/*
 * Keeps the latest arrival time per input key in one process-wide map. Each function holds the
 * map's mutex for its whole access, so calls from different threads may overlap; a later note for
 * the same key overwrites the earlier one.
 */
#include "sdi/decklink/genlock/arrivals.h"

#include <map>
#include <mutex>

namespace brv::decklink {

namespace {
struct Table {
  std::mutex mutex;
  std::map<std::string, double> last;
};
Table& table() {
  static Table t;
  return t;
}
}  // namespace

void noteArrival(const std::string& inputKey, double steadyMs) {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  t.last[inputKey] = steadyMs;
}

double lastArrival(const std::string& inputKey) {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  const auto it = t.last.find(inputKey);
  return it == t.last.end() ? 0 : it->second;
}

void forgetArrivals(const std::string& inputKey) {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  t.last.erase(inputKey);
}

}  // namespace brv::decklink
