// The NDI runtime, opened once per process the first time anything needs
// NDI: the table of its entry points, or the reason it cannot be used.
#pragma once

#include <string>
#include <vector>

#include "outputs/netvideo/ndi/ndi_abi.h"

namespace brv::ndi {

// The entry points this program calls. Optional ones may be null: their
// callers test them and treat null as "not supported".
struct Lib {
  initialize_fn initialize = nullptr;
  find_create_v2_fn find_create_v2 = nullptr;
  find_wait_for_sources_fn find_wait_for_sources = nullptr;
  find_get_current_sources_fn find_get_current_sources = nullptr;
  find_destroy_fn find_destroy = nullptr;
  recv_create_v3_fn recv_create_v3 = nullptr;
  recv_destroy_fn recv_destroy = nullptr;
  recv_capture_v3_fn recv_capture_v3 = nullptr;
  recv_free_video_v2_fn recv_free_video_v2 = nullptr;
  recv_free_audio_v3_fn recv_free_audio_v3 = nullptr;
  recv_free_metadata_fn recv_free_metadata = nullptr;
  recv_set_tally_fn recv_set_tally = nullptr;
  recv_send_metadata_fn recv_send_metadata = nullptr;
  recv_get_no_connections_fn recv_get_no_connections = nullptr;
  recv_ptz_is_supported_fn recv_ptz_is_supported = nullptr;
  recv_ptz_pan_tilt_speed_fn recv_ptz_pan_tilt_speed = nullptr;
  recv_ptz_pan_tilt_fn recv_ptz_pan_tilt = nullptr;
  recv_ptz_zoom_speed_fn recv_ptz_zoom_speed = nullptr;
  recv_ptz_zoom_fn recv_ptz_zoom = nullptr;
  recv_ptz_focus_speed_fn recv_ptz_focus_speed = nullptr;
  recv_ptz_auto_focus_fn recv_ptz_auto_focus = nullptr;
  recv_ptz_store_preset_fn recv_ptz_store_preset = nullptr;
  recv_ptz_recall_preset_fn recv_ptz_recall_preset = nullptr;
  send_create_fn send_create = nullptr;
  send_destroy_fn send_destroy = nullptr;
  send_send_video_v2_fn send_send_video_v2 = nullptr;
  send_send_audio_v3_fn send_send_audio_v3 = nullptr;
  send_get_tally_fn send_get_tally = nullptr;
  send_get_no_connections_fn send_get_no_connections = nullptr;
  version_fn version = nullptr;
};

struct Status {
  bool loaded = false;
  std::string path;
  std::string version;
  std::string error;
};

// The table when the runtime loaded, else null. The first call loads; later
// calls answer the remembered outcome without touching the file system.
// Any thread.
const Lib* lib();
// The outcome of the load (performing it first when needed).
Status status();
// Forgets the outcome, for a test process that tries several runtimes: the
// next call loads again. No sender or receiver may be alive meanwhile.
void resetForTests();

// The files tried, in order: the resource folder's "ndi" folder, the folders
// in NDI_RUNTIME_DIR_V6 and NDI_RUNTIME_DIR_V5 (when set and not empty),
// then the system library folders; in each folder version 6 before 5.
std::vector<std::string> candidatePaths();

// One load attempt over these candidates into `table`; the outcome's error
// is empty exactly when the runtime is usable.
Status loadFrom(const std::vector<std::string>& candidates, Lib& table);

// The text shown when no candidate exists.
extern const char* const kNotFoundText;

}  // namespace brv::ndi
