/*
 * Reads the trace switch from the environment on first use, keeps it in an atomic and cuts each
 * logged text to that length.
 */
#include "meetings/jitsi/trace.h"

#include <QDebug>
#include <QtGlobal>
#include <atomic>
#include <climits>

namespace brv::jitsi {

namespace {

constexpr int kUnread = INT_MIN;

std::atomic<int>& cachedLimit() {
  static std::atomic<int> limit{kUnread};
  return limit;
}

}  // namespace

int traceLimit() {
  int limit = cachedLimit().load(std::memory_order_relaxed);
  if (limit == kUnread) {
    bool ok = false;
    const int v = qEnvironmentVariableIntValue("BRV_JITSI_TRACE", &ok);
    // Unset or unparsable text gives 0, and so does INT_MIN: stored as a limit, it would make
    // every call read the environment again.
    limit = ok && v != kUnread ? v : 0;
    cachedLimit().store(limit, std::memory_order_relaxed);
  }
  return limit;
}

void resetTraceLimitForTests() { cachedLimit().store(kUnread, std::memory_order_relaxed); }

void traceLine(const char* prefix, const QString& text) {
  const int limit = traceLimit();
  if (limit <= 0) return;
  qInfo().noquote() << QLatin1String(prefix) << text.left(limit);
}

}  // namespace brv::jitsi
