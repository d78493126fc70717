/*
 * Searches the driver paths for the first library that opens, reports the expected API level and
 * exports the iterator factory, and keeps that factory for the rest of the process. createIterator
 * runs the search under a once flag, so a finished search is not repeated, even when it found
 * nothing. bindingProblem only reads the text that search left behind.
 */
#include "sdi/decklink/driver_binding.h"

#include <dlfcn.h>

#include <QFileInfo>
#include <cstdlib>
#include <mutex>

#include "app/paths.h"

namespace brv::dl {

namespace {

struct Binding {
  std::once_flag once;
  dlapi::CreateIteratorFn create = nullptr;
  std::string problem;
};

Binding& binding() {
  static Binding b;
  return b;
}

void bind(Binding& b) {
  std::string failure;
  for (const std::string& path : driverPaths()) {
    if (!QFileInfo::exists(QString::fromStdString(path))) continue;
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* why = dlerror();
      failure = path + ": " + (why ? why : "dlopen failed");
      continue;
    }
    auto level = reinterpret_cast<dlapi::ApiLevelFn>(dlsym(handle, "brvDeckLinkApiLevel"));
    auto create = reinterpret_cast<dlapi::CreateIteratorFn>(dlsym(handle, "CreateDeckLinkIteratorInstance_0004"));
    // The order matters: a missing level symbol is caught before it is called.
    if (!level || level() != dlapi::kApiLevel || !create) {
      // Kept open: unloading a library that may have started threads is unsafe.
      failure = path + ": not a driver of this API level";
      continue;
    }
    b.create = create;
    b.problem.clear();
    return;
  }
  // Holds the last path that existed but could not be used. Paths that do not exist leave no text,
  // so an empty failure means none of them was there.
  b.problem = failure.empty() ? "no driver library" : failure;
}

}  // namespace

std::vector<std::string> driverPaths() {
  std::vector<std::string> paths;
#ifndef BRV_RELEASE_BUILD
  // Development and test builds may name another driver library.
  if (const char* env = std::getenv("BRV_DECKLINK_DRIVER"); env && *env) paths.emplace_back(env);
#endif
  paths.push_back(Paths::resources().toStdString() + "/decklink/libbrv_decklink_driver.so");
  paths.emplace_back("/usr/lib/brivane/decklink/libbrv_decklink_driver.so");
  return paths;
}

dlapi::IDeckLinkIterator* createIterator() {
  Binding& b = binding();
  std::call_once(b.once, [&] { bind(b); });
  return b.create ? b.create() : nullptr;
}

std::string bindingProblem() {
  Binding& b = binding();
  return b.problem;
}

}  // namespace brv::dl
