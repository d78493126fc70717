// The datagrams read from the OSC socket that wait for the server's passes:
// a bounded queue of the program's own, so that what comes while calls
// wait (the operator's checkpoint being written, a frame's budget spent,
// the GUI thread busy elsewhere) is kept by the program rather than dropped
// unseen by the system, and what cannot be kept is known and answered.
//
// One queue per sender address, each in arrival order; the passes take the
// senders in turn, a datagram each. When the inbox is full, the newest
// datagram of the sender holding the most gives way (the one arriving, when
// its sender holds the most), so that a sender with little waiting always
// finds room, whatever a flood sends from however many addresses.
//
// Any thread.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace brv::osc {

struct Datagram {
  QByteArray bytes;
  QHostAddress sender;
  quint16 port = 0;
  // When it was read, on the steady clock in nanoseconds; 0: unknown.
  std::int64_t arrivedNs = 0;
};

class Inbox {
 public:
  static constexpr std::size_t kMaxDatagrams = 4096;
  static constexpr std::size_t kMaxBytes = std::size_t{8} << 20;

  explicit Inbox(std::size_t maxDatagrams = kMaxDatagrams, std::size_t maxBytes = kMaxBytes)
      : maxDatagrams_(maxDatagrams), maxBytes_(maxBytes) {}

  // Queues `datagram`. Returns what gave way for it (it alone, or the
  // newest datagrams of the sender holding the most); `wasEmpty`, when
  // given, tells whether nothing waited before.
  std::vector<Datagram> put(Datagram datagram, bool* wasEmpty = nullptr);
  // The next sender's oldest datagram, the senders taken in turn.
  std::optional<Datagram> take();
  // Takes out every datagram that arrived before `beforeNs` (its arrival
  // known), in arrival order within each sender's.
  std::vector<Datagram> takeArrivedBefore(std::int64_t beforeNs);
  std::size_t size() const;
  bool empty() const { return size() == 0; }
  std::size_t maxDatagrams() const { return maxDatagrams_; }

 private:
  // The newest datagram of `key`'s queue, out of the inbox.
  Datagram dropNewest(const QString& key);
  void setLength(const QString& key, std::size_t from, std::size_t to);

  const std::size_t maxDatagrams_;
  const std::size_t maxBytes_;
  mutable std::mutex mutex_;
  std::map<QString, std::deque<Datagram>> queues_;  // by sender address
  std::set<std::pair<std::size_t, QString>> byLength_;
  QString lastServed_;
  std::size_t count_ = 0;
  std::size_t bytes_ = 0;
};

}  // namespace brv::osc
