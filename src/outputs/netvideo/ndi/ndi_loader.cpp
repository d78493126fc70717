/*
 * Finds an NDI runtime library on disk, opens it with dlopen and fills a table of function
 * pointers that the rest of the NDI code calls through. lib() is the way in: its first call runs
 * loadFrom over candidatePaths and stores table and outcome in one process-wide state behind a
 * mutex. Success and failure are both remembered, so a runtime installed later is not noticed
 * until the state is reset. The library is never closed, which keeps the table's pointers valid
 * for the rest of the process.
 */
#include "outputs/netvideo/ndi/ndi_loader.h"

#include <dlfcn.h>

#include <QFileInfo>
#include <mutex>

#include "app/paths.h"

namespace brv::ndi {

const char* const kNotFoundText =
    "NDI Runtime not found. Install NDI Tools / NDI Runtime from ndi.video.";

namespace {

struct Binding {
  const char* name;
  // Address of the Lib member to fill, so a Binding is good only as long as the Lib it was built
  // from.
  void** slot;
};

// Required entry points first, then the optional ones, in table order.
std::vector<Binding> requiredBindings(Lib& t) {
  // A missing name from this list makes the whole runtime unusable, so callers may use these
  // members without a null test once lib() has answered non-null.
  return {{"NDIlib_initialize", reinterpret_cast<void**>(&t.initialize)},
          {"NDIlib_find_create_v2", reinterpret_cast<void**>(&t.find_create_v2)},
          {"NDIlib_find_wait_for_sources", reinterpret_cast<void**>(&t.find_wait_for_sources)},
          {"NDIlib_find_get_current_sources", reinterpret_cast<void**>(&t.find_get_current_sources)},
          {"NDIlib_find_destroy", reinterpret_cast<void**>(&t.find_destroy)},
          {"NDIlib_recv_create_v3", reinterpret_cast<void**>(&t.recv_create_v3)},
          {"NDIlib_recv_destroy", reinterpret_cast<void**>(&t.recv_destroy)},
          {"NDIlib_recv_capture_v3", reinterpret_cast<void**>(&t.recv_capture_v3)},
          {"NDIlib_recv_free_video_v2", reinterpret_cast<void**>(&t.recv_free_video_v2)},
          {"NDIlib_recv_free_audio_v3", reinterpret_cast<void**>(&t.recv_free_audio_v3)},
          {"NDIlib_recv_free_metadata", reinterpret_cast<void**>(&t.recv_free_metadata)},
          {"NDIlib_recv_set_tally", reinterpret_cast<void**>(&t.recv_set_tally)},
          {"NDIlib_send_create", reinterpret_cast<void**>(&t.send_create)},
          {"NDIlib_send_destroy", reinterpret_cast<void**>(&t.send_destroy)},
          {"NDIlib_send_send_video_v2", reinterpret_cast<void**>(&t.send_send_video_v2)},
          {"NDIlib_send_send_audio_v3", reinterpret_cast<void**>(&t.send_send_audio_v3)}};
}

std::vector<Binding> optionalBindings(Lib& t) {
  // A missing name here leaves its member null and does not fail the load, so each caller has to
  // test the pointer first.
  return {{"NDIlib_recv_send_metadata", reinterpret_cast<void**>(&t.recv_send_metadata)},
          {"NDIlib_recv_get_no_connections", reinterpret_cast<void**>(&t.recv_get_no_connections)},
          {"NDIlib_recv_ptz_is_supported", reinterpret_cast<void**>(&t.recv_ptz_is_supported)},
          {"NDIlib_recv_ptz_pan_tilt_speed", reinterpret_cast<void**>(&t.recv_ptz_pan_tilt_speed)},
          {"NDIlib_recv_ptz_pan_tilt", reinterpret_cast<void**>(&t.recv_ptz_pan_tilt)},
          {"NDIlib_recv_ptz_zoom_speed", reinterpret_cast<void**>(&t.recv_ptz_zoom_speed)},
          {"NDIlib_recv_ptz_zoom", reinterpret_cast<void**>(&t.recv_ptz_zoom)},
          {"NDIlib_recv_ptz_focus_speed", reinterpret_cast<void**>(&t.recv_ptz_focus_speed)},
          {"NDIlib_recv_ptz_auto_focus", reinterpret_cast<void**>(&t.recv_ptz_auto_focus)},
          {"NDIlib_recv_ptz_store_preset", reinterpret_cast<void**>(&t.recv_ptz_store_preset)},
          {"NDIlib_recv_ptz_recall_preset", reinterpret_cast<void**>(&t.recv_ptz_recall_preset)},
          {"NDIlib_send_get_tally", reinterpret_cast<void**>(&t.send_get_tally)},
          {"NDIlib_send_get_no_connections", reinterpret_cast<void**>(&t.send_get_no_connections)},
          {"NDIlib_version", reinterpret_cast<void**>(&t.version)}};
}

struct LoaderState {
  std::mutex mutex;
  bool attempted = false;
  Lib table;
  Status status;
};

LoaderState& state() {
  // Built on first use, so it is ready even for a caller that runs during static initialisation.
  static LoaderState s;
  return s;
}

}  // namespace

// With neither variable set this gives three folders and six files. With
// NDI_RUNTIME_DIR_V6=/opt/ndi, /opt/ndi/libndi.so.6 and /opt/ndi/libndi.so.5 come third and
// fourth, ahead of the system folders.
std::vector<std::string> candidatePaths() {
  std::vector<std::string> dirs{Paths::resources().toStdString() + "/ndi"};
  for (const char* var : {"NDI_RUNTIME_DIR_V6", "NDI_RUNTIME_DIR_V5"}) {
    const char* value = std::getenv(var);
    if (value && *value) dirs.emplace_back(value);
  }
  dirs.emplace_back("/usr/lib/x86_64-linux-gnu");
  dirs.emplace_back("/usr/local/lib");
  std::vector<std::string> files;
  for (const std::string& dir : dirs)
    for (const char* name : {"libndi.so.6", "libndi.so.5"}) files.push_back(dir + "/" + name);
  return files;
}

// Takes the first candidate that opens and does not go on to another if that one lacks entry
// points or fails to initialise. The table may be partly filled after a failure, so check loaded
// before using it.
Status loadFrom(const std::vector<std::string>& candidates, Lib& table) {
  Status out;
  void* handle = nullptr;
  std::string opened, failure;
  for (const std::string& path : candidates) {
    // Absent files are skipped without a message, so the "not found" text is used only when no
    // candidate exists.
    if (!QFileInfo::exists(QString::fromStdString(path))) continue;
    // RTLD_NOW resolves the library's own symbols here, so a broken dependency shows up as a load
    // error and not at a later call. RTLD_LOCAL keeps its symbols from libraries loaded
    // afterwards.
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle) {
      opened = path;
      break;
    }
    const char* why = dlerror();
    // Each failure overwrites the one before: if two files exist and neither opens, the error
    // names the second.
    failure = path + ": " + (why ? why : "dlopen failed");
  }
  if (!handle) {
    out.error = failure.empty() ? kNotFoundText : failure;
    return out;
  }
  // Clears pointers left by an earlier load before the bindings take addresses inside the table.
  table = Lib{};
  std::string missing;
  for (const Binding& b : requiredBindings(table)) {
    *b.slot = dlsym(handle, b.name);
    // Collects every missing name before failing, as in "NDIlib_find_destroy, NDIlib_send_create".
    if (!*b.slot) missing += (missing.empty() ? "" : ", ") + std::string(b.name);
  }
  for (const Binding& b : optionalBindings(table)) *b.slot = dlsym(handle, b.name);
  // The library stays open whatever happens next: nothing unloads it.
  if (!missing.empty()) {
    out.error = "Incompatible NDI runtime (" + opened + "), missing " + missing;
    return out;
  }
  // Must come after the required names were checked, since initialize is one of them, and before
  // any other NDI call.
  if (!table.initialize()) {
    out.error = "NDIlib_initialize failed (CPU not supported?)";
    return out;
  }
  out.loaded = true;
  out.path = opened;
  if (table.version) {
    const char* v = table.version();
    out.version = v ? v : "";
  }
  return out;
}

const Lib* lib() {
  LoaderState& s = state();
  // Held during the whole load, so threads arriving meanwhile wait for the one outcome. The
  // pointer returned stays valid after the unlock because the table is static.
  std::lock_guard lock(s.mutex);
  if (!s.attempted) {
    s.attempted = true;
    s.status = loadFrom(candidatePaths(), s.table);
  }
  return s.status.loaded ? &s.table : nullptr;
}

Status status() {
  // Runs before the lock is taken: lib() locks the same non-recursive mutex, so calling it under
  // the lock would deadlock.
  lib();
  LoaderState& s = state();
  std::lock_guard lock(s.mutex);
  return s.status;
}

void resetForTests() {
  LoaderState& s = state();
  std::lock_guard lock(s.mutex);
  // The table itself is left alone. The next load refills it in place, so pointers from earlier
  // lib() calls see the new entries.
  s.attempted = false;
  s.status = Status{};
}

}  // namespace brv::ndi
