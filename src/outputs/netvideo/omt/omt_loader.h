// The OMT library (libomt.so and its companion libvmx.so), opened once per
// process the first time anything needs OMT: the table of its entry points,
// or the reason it cannot be used.
#pragma once

#include <string>
#include <vector>

#include "outputs/netvideo/omt/omt_abi.h"

namespace brv::omt {

// Optional entry points may be null; their callers test them.
struct Lib {
  discovery_getaddresses_fn discovery_getaddresses = nullptr;
  receive_create_fn receive_create = nullptr;
  receive_destroy_fn receive_destroy = nullptr;
  receive_fn receive = nullptr;
  receive_settally_fn receive_settally = nullptr;
  receive_setflags_fn receive_setflags = nullptr;
  receive_setsuggestedquality_fn receive_setsuggestedquality = nullptr;
  send_create_fn send_create = nullptr;
  send_destroy_fn send_destroy = nullptr;
  send_fn send = nullptr;
  send_connections_fn send_connections = nullptr;                        // optional
  send_getvideostatistics_fn send_getvideostatistics = nullptr;          // optional
  receive_getvideostatistics_fn receive_getvideostatistics = nullptr;    // optional
};

struct Status {
  bool loaded = false;
  std::string path;   // the opened libomt.so
  std::string error;  // why it is not loaded
};

// The table when the library loaded, else null. One attempt per process;
// any thread.
const Lib* lib();
Status status();
// Forgets the outcome, for a test process that tries several runtimes: the
// next call loads again. No sender or receiver may be alive meanwhile.
void resetForTests();

// Folders tried in order: $OMT_RUNTIME_DIR when set and not empty, the
// resource folder's "omt", the executable's ../lib, /usr/local/lib.
std::vector<std::string> candidateFolders();
// One load attempt over these folders into `table`.
Status loadFrom(const std::vector<std::string>& folders, Lib& table);

// "Low" 1, "Medium" 50, "High" 100 (exact case); anything else 0.
int qualityOf(const std::string& name);

extern const char* const kNotFoundText;

}  // namespace brv::omt
