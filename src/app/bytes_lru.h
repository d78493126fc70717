// A store of values by name that holds no more than a bound in bytes: past
// it the least recently used values are dropped, and the caller makes a
// dropped one again when next asked for. The value put last stays whatever
// it costs. Not locked: its owner guards it as it guards what it caches.
#pragma once

#include <QtGlobal>
#include <list>
#include <string>
#include <unordered_map>
#include <utility>

namespace brv {

template <typename Value>
class BytesLru {
 public:
  explicit BytesLru(qint64 maxBytes) : maxBytes_(maxBytes) {}

  // The value of `key`, now the most recently used, or nullptr.
  Value* find(const std::string& key) {
    const auto it = index_.find(key);
    if (it == index_.end()) return nullptr;
    items_.splice(items_.begin(), items_, it->second);
    return &it->second->value;
  }

  // Holds `value` under `key` in place of what it held there; `bytes` is
  // what the value costs, to which the key and bookkeeping are added.
  void put(const std::string& key, Value value, qint64 bytes) {
    erase(key);
    const qint64 cost = bytes + kItemOverhead + 2 * qint64(key.size());
    items_.push_front({key, std::move(value), cost});
    index_[key] = items_.begin();
    held_ += cost;
    while (held_ > maxBytes_ && items_.size() > 1) {
      held_ -= items_.back().bytes;
      index_.erase(items_.back().key);
      items_.pop_back();
    }
  }

  void erase(const std::string& key) {
    const auto it = index_.find(key);
    if (it == index_.end()) return;
    held_ -= it->second->bytes;
    items_.erase(it->second);
    index_.erase(it);
  }

  qint64 heldBytes() const { return held_; }
  std::size_t size() const { return items_.size(); }

 private:
  // What an item costs besides its value: the key's copy in the index, the
  // list and map nodes.
  static constexpr qint64 kItemOverhead = 128;

  struct Item {
    std::string key;
    Value value;
    qint64 bytes;
  };
  qint64 maxBytes_;
  qint64 held_ = 0;
  std::list<Item> items_;  // most recently used first
  std::unordered_map<std::string, typename std::list<Item>::iterator> index_;
};

}  // namespace brv
