#pragma once
// Where the peer-connection layer's messages go: the application's log as
// warnings ("RTC: ..."), or a callback the owner installs.

#include <functional>
#include <future>
#include <string>

namespace brv::rtc {

enum class LogLevel { None, Fatal, Error, Warning, Info, Debug, Verbose };
using LogCallback = std::function<void(LogLevel level, std::string message)>;

// Messages up to `level` go to `callback` (to the log when it is empty).
void InitLogger(LogLevel level, LogCallback callback = nullptr);
void log(LogLevel level, const std::string& message);

// Runs an owner's callback on a transport thread: an exception it throws
// is logged there and goes no further.
template <typename F>
void guarded(const char* what, F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    log(LogLevel::Warning, std::string(what) + " callback threw: " + e.what());
  } catch (...) {
    log(LogLevel::Warning, std::string(what) + " callback threw");
  }
}

// Nothing is held process-wide that needs ending; the future is ready.
std::shared_future<void> Cleanup();

}  // namespace brv::rtc
