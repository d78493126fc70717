/*
 * Keeps the route handlers in one process-wide table that is filled first and only read once
 * frozen; the table has no lock, and the frozen flag alone is atomic.
 */
#include "net/http/route_registry.h"

#include <QtGlobal>
#include <atomic>

namespace brv {

namespace {

std::atomic<bool>& frozenFlag() {
  static std::atomic<bool> flag{false};
  return flag;
}

}  // namespace

std::map<std::string, HttpRouteRegistry::Handler>& HttpRouteRegistry::map() {
  static std::map<std::string, Handler> m;
  return m;
}

bool HttpRouteRegistry::add(const std::string& key, Handler handler) {
  if (frozen()) {
    qWarning("Web Controller: route \"%s\" registered after start-up was refused", key.c_str());
    return false;
  }
  map()[key] = std::move(handler);
  return true;
}

HttpReply HttpRouteRegistry::dispatch(const std::string& key, const HttpRequest& request) {
  const auto it = map().find(key);
  // Looking up with find inserts nothing for an unknown key, so dispatch leaves the table
  // unchanged.
  if (it == map().end()) return {404, "text/plain", "Not found"};
  return it->second(request);
}

// The release pairs with the acquire in frozen(): a thread that sees true also sees the routes
// stored before it.
void HttpRouteRegistry::freeze() { frozenFlag().store(true, std::memory_order_release); }

bool HttpRouteRegistry::frozen() { return frozenFlag().load(std::memory_order_acquire); }

void HttpRouteRegistry::reset() {
  frozenFlag().store(false, std::memory_order_release);
  map().clear();
}

}  // namespace brv
