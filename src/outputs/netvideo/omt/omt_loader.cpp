/*
 * Finds the shared library in a list of folders, opens it and fills a table of function pointers
 * by symbol name. lib makes the attempt under the mutex and remembers success or failure; status
 * and later calls read that outcome. The table lives in a static object, so the pointer lib
 * returns stays valid while the program runs.
 */
#include "outputs/netvideo/omt/omt_loader.h"

#include <dlfcn.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <mutex>

#include "app/paths.h"

namespace brv::omt {

// Reported when no folder holds the file; a file that is there but fails to open is reported with
// the text from dlerror.
const char* const kNotFoundText = "OMT library (libomt.so) not found";

namespace {

struct Binding {
  const char* name;
  void** slot;
  bool required;
};

std::vector<Binding> bindings(Lib& t) {
  // Views each typed pointer as a void*, so that loadFrom can store the dlsym results in one loop.
  auto slot = [](auto& fn) { return reinterpret_cast<void**>(&fn); };
  return {{"omt_discovery_getaddresses", slot(t.discovery_getaddresses), true},
          {"omt_receive_create", slot(t.receive_create), true},
          {"omt_receive_destroy", slot(t.receive_destroy), true},
          {"omt_receive", slot(t.receive), true},
          {"omt_receive_settally", slot(t.receive_settally), true},
          {"omt_receive_setflags", slot(t.receive_setflags), true},
          {"omt_receive_setsuggestedquality", slot(t.receive_setsuggestedquality), true},
          {"omt_send_create", slot(t.send_create), true},
          {"omt_send_destroy", slot(t.send_destroy), true},
          {"omt_send", slot(t.send), true},
          {"omt_send_connections", slot(t.send_connections), false},
          {"omt_send_getvideostatistics", slot(t.send_getvideostatistics), false},
          {"omt_receive_getvideostatistics", slot(t.receive_getvideostatistics), false}};
}

struct LoaderState {
  std::mutex mutex;
  bool attempted = false;
  // Kept by resetForTests, because the companion stays loaded in the process.
  bool companionOpened = false;
  Lib table;
  Status status;
};

LoaderState& state() {
  static LoaderState s;
  return s;
}

}  // namespace

// On 0 OmtSource sends no suggestion, while OmtSender still passes it to send_create.
int qualityOf(const std::string& name) {
  if (name == "Low") return 1;
  if (name == "Medium") return 50;
  if (name == "High") return 100;
  return 0;
}

std::vector<std::string> candidateFolders() {
  std::vector<std::string> dirs;
  if (const char* value = std::getenv("OMT_RUNTIME_DIR"); value && *value) dirs.emplace_back(value);
  dirs.push_back(Paths::resources().toStdString() + "/omt");
  dirs.push_back(QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../lib").toStdString());
  dirs.emplace_back("/usr/local/lib");
  return dirs;
}

Status loadFrom(const std::vector<std::string>& folders, Lib& table) {
  // lib calls this with the mutex held, so taking it here would deadlock.
  LoaderState& s = state();
  Status out;
  std::string failure;
  for (const std::string& folder : folders) {
    const std::string candidate = folder + "/libomt.so";
    const std::string companion = folder + "/libvmx.so";
    if (!QFileInfo::exists(QString::fromStdString(candidate))) continue;
    // The companion goes first and global, so the library finds its symbols.
    if (!s.companionOpened && QFileInfo::exists(QString::fromStdString(companion)))
      s.companionOpened = dlopen(companion.c_str(), RTLD_NOW | RTLD_GLOBAL) != nullptr;
    void* handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_GLOBAL);
    if (!handle) {
      const char* why = dlerror();
      // A file that fails to open does not end the search; only the last such failure is kept for
      // the error text.
      failure = candidate + ": " + (why ? why : "dlopen failed");
      continue;
    }
    table = Lib{};
    std::string missing;
    for (const Binding& b : bindings(table)) {
      *b.slot = dlsym(handle, b.name);
      if (!*b.slot && b.required) missing += (missing.empty() ? "" : ", ") + std::string(b.name);
    }
    // Never closed: nothing unloads the library.
    if (!missing.empty()) {
      // An incompatible library ends the search at once, without trying later folders. The table
      // is partly filled by then, but lib still returns null because loaded stays false.
      out.error = "Incompatible libomt (" + candidate + "), missing " + missing;
      return out;
    }
    out.loaded = true;
    out.path = candidate;
    return out;
  }
  out.error = failure.empty() ? kNotFoundText : failure;
  return out;
}

const Lib* lib() {
  LoaderState& s = state();
  std::lock_guard lock(s.mutex);
  if (!s.attempted) {
    s.attempted = true;
    s.status = loadFrom(candidateFolders(), s.table);
  }
  return s.status.loaded ? &s.table : nullptr;
}

Status status() {
  // Called before locking, since lib takes the same non-recursive mutex.
  lib();
  LoaderState& s = state();
  std::lock_guard lock(s.mutex);
  return s.status;
}

void resetForTests() {
  LoaderState& s = state();
  std::lock_guard lock(s.mutex);
  s.attempted = false;
  s.status = Status{};
}

}  // namespace brv::omt
