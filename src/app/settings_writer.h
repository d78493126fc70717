// Writes the settings file on a thread of its own, so that the GUI thread
// never waits for serialising and writing a large file (a macros document
// of many steps, say). The GUI thread hands over a prepared file (the
// secrets already in the credential store); the writer writes it.
//
// Only the newest file matters: one handed over while another waits
// replaces the waiting one, and the one being written finishes first, so
// the files land in the order they were made and the last is always
// written. At most two are held at once. Failures are logged as
// writePreparedSettingsFile logs them.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>

#include "app/settings_file.h"

namespace brv {

class SettingsWriter {
 public:
  SettingsWriter();
  // Writes what waits, then stops.
  ~SettingsWriter();
  SettingsWriter(const SettingsWriter&) = delete;
  SettingsWriter& operator=(const SettingsWriter&) = delete;

  // Any thread: `write` is the newest file; it replaces one not yet begun.
  void submit(SettingsFileWrite write);
  // Waits until the newest file handed over is written (or failed).
  // Returns whether it was written.
  bool flush();

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::optional<SettingsFileWrite> waiting_;
  std::uint64_t submitted_ = 0;  // files handed over
  std::uint64_t finished_ = 0;   // the number of the last file written or failed
  bool lastOk_ = true;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace brv
