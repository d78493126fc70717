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

// Nothing is held process-wide that needs ending; the future is ready.
std::shared_future<void> Cleanup();

}  // namespace brv::rtc
