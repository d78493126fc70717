/*
 * Filters messages by a process-wide threshold and passes them to the installed callback, or to
 * Qt's log without one.
 */
#include "logger.h"

#include <QDebug>
#include <mutex>

namespace brv::rtc {

namespace {

std::mutex loggerMutex;
LogLevel threshold = LogLevel::Warning;
LogCallback sink;

}  // namespace

void InitLogger(LogLevel level, LogCallback callback) {
  std::lock_guard lock(loggerMutex);
  threshold = level;
  sink = std::move(callback);
}

void log(LogLevel level, const std::string& message) {
  LogCallback callback;
  {
    std::lock_guard lock(loggerMutex);
    // Higher levels are more detailed: at Warning (3), Error (2) passes and Info (4) is dropped.
    if (level == LogLevel::None || int(level) > int(threshold)) return;
    // Copied so that it runs without the lock; a callback that itself logs would otherwise
    // deadlock.
    callback = sink;
  }
  if (callback)
    callback(level, message);
  else if (level <= LogLevel::Warning)
    qWarning().noquote() << "RTC:" << QString::fromStdString(message);
  else
    qInfo().noquote() << "RTC:" << QString::fromStdString(message);
}

std::shared_future<void> Cleanup() {
  std::promise<void> done;
  done.set_value();
  return done.get_future().share();
}

}  // namespace brv::rtc
