// Pieces that the playback and capture devices share: the error guard around
// the real sound system, the default-device names, closing a stream, and the
// steady clock that drives the null devices.
#pragma once

#include <rtaudio/RtAudio.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace brv::audiodev {

// Every call of the real sound system goes through here: its errors become
// a false result (its warnings are silenced where each RtAudio is made).
template <typename F>
bool guarded(F&& f) {
  try {
    f();
    return true;
  } catch (const std::exception&) {  // RtAudioError derives from it
    return false;
  }
}

inline bool isDefaultName(const std::string& name) {
  return name.empty() || name == "default" || name == "Default";
}

// Stops and closes the stream, if any, and lets the RtAudio go.
void closeStream(std::unique_ptr<RtAudio>& rt);

// Calls tick every 5 ms (one 240-frame period at 48 kHz) on a thread of its
// own, on a steady grid, until stop.
class PeriodClock {
 public:
  ~PeriodClock() { stop(); }
  void start(std::function<void()> tick);
  void stop();

 private:
  std::thread thread_;
  std::atomic<bool> running_{false};
};

}  // namespace brv::audiodev
