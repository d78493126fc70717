#include "control/osc/osc_warnings.h"

namespace brv::osc {

int WarningGate::pass(const char* kind, const QString& sender, std::int64_t now, int events) {
  const QString key = QString::fromLatin1(kind) + QLatin1Char(' ') + sender;
  auto it = entries_.find(key);
  if (it == entries_.end()) {
    if (entries_.size() >= kMaxSenders) entries_.clear();
    entries_[key] = Entry{now, 0};
    return events;
  }
  Entry& entry = it->second;
  if (now - entry.at < kIntervalMs) {
    entry.held += events;
    return 0;
  }
  const int total = entry.held + events;
  entry = Entry{now, 0};
  return total;
}

}  // namespace brv::osc
