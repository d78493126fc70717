/*
 * Holds waiting datagrams in one deque per sender, beside an ordered set of (length, sender) pairs
 * whose last entry names a longest queue without a scan. Every change to a deque is followed
 * through in that set, in count_ and in bytes_, and a deque left empty is erased, so the three
 * views agree whenever the mutex is free. The private helpers take no lock themselves; their
 * callers here already hold it.
 */
#include "control/osc/osc_inbox.h"

namespace brv::osc {

void Inbox::setLength(const QString& key, std::size_t from, std::size_t to) {
  // Length 0 stands for no entry: going from 0 to 1 only inserts, from 1 to 0 only erases.
  if (from > 0) byLength_.erase({from, key});
  if (to > 0) byLength_.insert({to, key});
}

Datagram Inbox::dropNewest(const QString& key) {
  const auto it = queues_.find(key);
  std::deque<Datagram>& queue = it->second;
  Datagram gone = std::move(queue.back());
  queue.pop_back();
  setLength(key, queue.size() + 1, queue.size());
  if (queue.empty()) queues_.erase(it);
  --count_;
  bytes_ -= static_cast<std::size_t>(gone.bytes.size());
  return gone;
}

std::vector<Datagram> Inbox::put(Datagram datagram, bool* wasEmpty) {
  const QString key = datagram.sender.toString();
  const std::size_t size = static_cast<std::size_t>(datagram.bytes.size());
  std::vector<Datagram> gone;
  std::lock_guard lock(mutex_);
  if (wasEmpty) *wasEmpty = count_ == 0;
  // Larger than the whole byte limit, it would not fit an empty inbox, so it goes back before
  // anything of other senders is dropped for it.
  if (size > maxBytes_) {
    gone.push_back(std::move(datagram));
    return gone;
  }
  while (count_ >= maxDatagrams_ || bytes_ + size > maxBytes_) {
    const auto own = queues_.find(key);
    const std::size_t ownLength = own == queues_.end() ? 0 : own->second.size();
    const auto& [longest, holder] = *byLength_.rbegin();
    // The sender holding the most waiting gives way; a newcomer holding as
    // much is the one that gives way.
    if (longest <= ownLength) {
      gone.push_back(std::move(datagram));
      return gone;
    }
    // The copy matters: `holder` refers into the set entry that setLength erases during this call.
    gone.push_back(dropNewest(QString(holder)));
  }
  std::deque<Datagram>& queue = queues_[key];
  queue.push_back(std::move(datagram));
  setLength(key, queue.size() - 1, queue.size());
  ++count_;
  bytes_ += size;
  return gone;
}

std::optional<Datagram> Inbox::take() {
  std::lock_guard lock(mutex_);
  if (queues_.empty()) return std::nullopt;
  // The last sender's queue may be gone by now; upper_bound needs only its key. With A, B and C
  // waiting, B is followed by C, then A.
  auto next = queues_.upper_bound(lastServed_);
  if (next == queues_.end()) next = queues_.begin();
  lastServed_ = next->first;
  std::deque<Datagram>& queue = next->second;
  Datagram datagram = std::move(queue.front());
  queue.pop_front();
  setLength(next->first, queue.size() + 1, queue.size());
  if (queue.empty()) queues_.erase(next);
  --count_;
  bytes_ -= static_cast<std::size_t>(datagram.bytes.size());
  return datagram;
}

std::vector<Datagram> Inbox::takeArrivedBefore(std::int64_t beforeNs) {
  std::vector<Datagram> gone;
  std::lock_guard lock(mutex_);
  for (auto it = queues_.begin(); it != queues_.end();) {
    std::deque<Datagram>& queue = it->second;
    const std::size_t length = queue.size();
    while (!queue.empty() && queue.front().arrivedNs != 0 && queue.front().arrivedNs < beforeNs) {
      bytes_ -= static_cast<std::size_t>(queue.front().bytes.size());
      --count_;
      gone.push_back(std::move(queue.front()));
      queue.pop_front();
    }
    setLength(it->first, length, queue.size());
    it = queue.empty() ? queues_.erase(it) : std::next(it);
  }
  return gone;
}

std::size_t Inbox::size() const {
  std::lock_guard lock(mutex_);
  return count_;
}

}  // namespace brv::osc
