/*
 * Holds the test registries in function-local statics, created on first use, so registration works
 * even from another file's static initialiser.
 */
#include "state/test_hooks.h"

namespace brv {

std::map<std::string, TestHooks::Hook>& TestHooks::map() {
  static std::map<std::string, Hook> hooks;
  return hooks;
}

bool& TestHooks::harnessActive() {
  static bool active = false;
  return active;
}

bool TestHooks::add(const std::string& name, Hook hook) {
  map()[name] = std::move(hook);
  return true;
}

std::map<std::string, TestOperations::Operation>& TestOperations::map() {
  static std::map<std::string, Operation> ops;
  return ops;
}

bool TestOperations::add(const std::string& name, Operation op) {
  map()[name] = std::move(op);
  return true;
}

// The pointer survives later additions, since std::map never moves its nodes; re-adding the name
// changes the operation it points to.
const TestOperations::Operation* TestOperations::find(const std::string& name) {
  const auto& ops = map();
  const auto it = ops.find(name);
  return it == ops.end() ? nullptr : &it->second;
}

}  // namespace brv
