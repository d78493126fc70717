/*
 * Keeps one table from input type to check, which registration fills and remoteSourceRefusal
 * consults.
 */
#include "engine/inputs/remote_source_checks.h"

#include <map>

namespace brv {

namespace {

std::map<std::string, RemoteSourceCheck>& checks() {
  // Built on first use, so a registration during static initialisation finds it ready.
  static std::map<std::string, RemoteSourceCheck> table;
  return table;
}

}  // namespace

void addRemoteSourceCheck(const std::string& type, RemoteSourceCheck check) {
  checks()[type] = std::move(check);
}

void removeRemoteSourceCheck(const std::string& type) { checks().erase(type); }

std::optional<std::string> remoteSourceRefusal(const std::string& type, const InputSource& source) {
  const auto it = checks().find(type);
  // A type with no entry, or with an empty function registered, is not refused.
  if (it == checks().end() || !it->second) return std::nullopt;
  return it->second(source);
}

}  // namespace brv
