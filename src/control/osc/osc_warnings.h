// The application log's share of OSC floods: one warning line per sender
// and kind of trouble a minute, however many datagrams a sender sends.
// The lines held back are counted and the next line that passes says how
// many there were. GUI thread only.
#pragma once

#include <QString>
#include <cstdint>
#include <map>

namespace brv::osc {

class WarningGate {
 public:
  static constexpr std::int64_t kIntervalMs = 60000;
  // A line of `kind` about `sender` at `now` that stands for `events`
  // events: 0 when it is held back, else the number of events it reports
  // (these and those of the lines held back since the last one).
  int pass(const char* kind, const QString& sender, std::int64_t now, int events = 1);

 private:
  struct Entry {
    std::int64_t at = 0;
    int held = 0;  // events of the lines held back
  };
  // Past this many senders the memory starts afresh: a flood of spoofed
  // addresses stays bounded.
  static constexpr std::size_t kMaxSenders = 1024;
  std::map<QString, Entry> entries_;
};

}  // namespace brv::osc
