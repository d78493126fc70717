/*
 * Per kind and sender, remembers when a line was last told and how many events were held since;
 * pass and due share this record, and whichever reports the count resets it and restarts the
 * minute.
 */
#include "control/osc/osc_warnings.h"

namespace brv::osc {

int WarningGate::pass(const char* kind, const QString& sender, std::int64_t now, int events,
                      const QString& detail) {
  const QString key = QString::fromLatin1(kind) + QLatin1Char(' ') + sender;
  auto it = entries_.find(key);
  if (it == entries_.end()) {
    // Clearing also forgets counts still held for other senders.
    if (entries_.size() >= kMaxSenders) entries_.clear();
    entries_[key] = Entry{QString::fromLatin1(kind), sender, detail, now, 0};
    return events;
  }
  Entry& entry = it->second;
  entry.detail = detail;
  // Held lines leave entry.at alone: single events at 0, 10000, 59999 and 60000 return 1, 0, 0 and
  // 3.
  if (now - entry.at < kIntervalMs) {
    entry.held += events;
    return 0;
  }
  const int total = entry.held + events;
  entry.at = now;
  entry.held = 0;
  return total;
}

std::vector<WarningGate::Held> WarningGate::due(std::int64_t now) {
  std::vector<Held> out;
  for (auto& [key, entry] : entries_) {
    if (entry.held == 0 || now - entry.at < kIntervalMs) continue;
    out.push_back({entry.kind, entry.sender, entry.detail, entry.held});
    entry.at = now;
    entry.held = 0;
  }
  return out;
}

std::optional<std::int64_t> WarningGate::nextDue() const {
  std::optional<std::int64_t> first;
  // At the returned time, due already reports that entry.
  for (const auto& [key, entry] : entries_)
    if (entry.held > 0 && (!first || entry.at + kIntervalMs < *first))
      first = entry.at + kIntervalMs;
  return first;
}

}  // namespace brv::osc
