/*
 * Holds one function object per service, each inside its own accessor. An accessor returns a
 * reference, so the same call serves the module that assigns the slot and the code that calls
 * through it. A slot starts empty, and a later assignment replaces the earlier function. Callers
 * must test a slot before using it, because calling an empty std::function throws
 * std::bad_function_call.
 */
#include "engine/catalog_slots.h"

namespace brv {

std::function<std::string(const std::string&)>& Catalog::titleName() {
  // Built on the first call of the accessor, so a module may fill it even during static
  // initialisation, whatever the order of the source files. The language guards only this
  // construction: assigning the slot while another thread calls it needs ordering by the callers.
  static std::function<std::string(const std::string&)> slot;
  return slot;
}

std::function<TitleState(const std::string&)>& Catalog::titleState() {
  static std::function<TitleState(const std::string&)> slot;
  return slot;
}

std::function<void(const std::string&)>& Catalog::reloadTitle() {
  static std::function<void(const std::string&)> slot;
  return slot;
}

std::function<void(const std::string&)>& Catalog::refreshTitleData() {
  static std::function<void(const std::string&)> slot;
  return slot;
}

std::function<std::string(const std::string&)>& Catalog::titleFolder() {
  static std::function<std::string(const std::string&)> slot;
  return slot;
}

std::function<void(const std::string&, const QStringList&)>& Catalog::remoteTitleFile() {
  static std::function<void(const std::string&, const QStringList&)> slot;
  return slot;
}

std::function<ViewKind(const std::string&)>& Catalog::outputViewKind() {
  static std::function<ViewKind(const std::string&)> slot;
  return slot;
}

std::function<bool(const std::string&, QEvent*, QPointF)>& Catalog::browserInput() {
  static std::function<bool(const std::string&, QEvent*, QPointF)> slot;
  return slot;
}

std::function<std::pair<bool, bool>(const std::string&)>& Catalog::browserFlags() {
  static std::function<std::pair<bool, bool>(const std::string&)> slot;
  return slot;
}

std::function<std::string()>& Catalog::callId() {
  static std::function<std::string()> slot;
  return slot;
}

std::function<std::string()>& Catalog::callCloudStatus() {
  static std::function<std::string()> slot;
  return slot;
}

std::function<std::string(const std::string&)>& Catalog::callClientStatus() {
  static std::function<std::string(const std::string&)> slot;
  return slot;
}

std::function<std::string(const std::string&)>& Catalog::callLink() {
  static std::function<std::string(const std::string&)> slot;
  return slot;
}

std::function<std::string()>& Catalog::callServerProblem() {
  static std::function<std::string()> slot;
  return slot;
}

std::function<bool(const std::string&)>& Catalog::videoDelaySaving() {
  static std::function<bool(const std::string&)> slot;
  return slot;
}

}  // namespace brv
