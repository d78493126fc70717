// The application log's share of OSC floods: one warning line per sender
// and kind of trouble a minute, however many datagrams a sender sends.
// The lines held back are counted; when the minute ends, the count is
// told by `due` (or by the next line that passes, should that come first).
// GUI thread only.
#pragma once

#include <QString>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace brv::osc {

class WarningGate {
 public:
  static constexpr std::int64_t kIntervalMs = 60000;
  // A line of `kind` about `sender` at `now` that stands for `events`
  // events: 0 when it is held back, else the number of events it reports
  // (these and those of the lines held back since the last one). `detail`
  // is kept for the line that tells the held ones (the sender's port).
  int pass(const char* kind, const QString& sender, std::int64_t now, int events = 1,
           const QString& detail = {});

  // What was held back in a minute that has ended by `now`: each once, and
  // the next line of its sender and kind waits for the minute after.
  struct Held {
    QString kind, sender, detail;
    int events = 0;
  };
  std::vector<Held> due(std::int64_t now);
  // When the first minute with lines held back ends; none when none waits.
  std::optional<std::int64_t> nextDue() const;

 private:
  struct Entry {
    QString kind, sender, detail;
    std::int64_t at = 0;
    int held = 0;  // events of the lines held back
  };
  // Past this many senders the memory starts afresh: a flood of spoofed
  // addresses stays bounded.
  static constexpr std::size_t kMaxSenders = 1024;
  std::map<QString, Entry> entries_;
};

}  // namespace brv::osc
