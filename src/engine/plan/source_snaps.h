// The pictures of a frame state's sources by input key. It reads as a
// std::map<std::string, SourceSnap> in key order; the keys live in a table
// (key -> slot) that frame states share, and each state keeps only its own
// list of pictures by slot. The frame planner makes the table again only when
// the inputs' keys, their order or which of them have a source change, so a
// frame fills one list instead of building a map of every source.
//
// A key the table lacks can still be added ([] or emplace): it is kept
// apart, and the reads merge it in key order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace brv {

struct FrameFeed;
struct VideoFrame;

// The picture of one source at the time the plan was built.
struct SourceSnap {
  std::shared_ptr<const VideoFrame> frame;
  std::uint64_t generation = 0;  // the feed's counter, read before `frame`
  bool paused = false;           // the source holds its last picture
  std::shared_ptr<FrameFeed> feed;
  double fps = 0;  // measured arrival rate
  // The feed's serial: `generation` counts that feed's frames only, so the
  // two together name the picture (0: not known).
  std::uint64_t feedSerial = 0;
};

class SourceSnaps {
 public:
  using Table = std::map<std::string, std::size_t>;  // key -> slot
  using Extra = std::map<std::string, SourceSnap>;

  // One entry as the reads give it: the key and its picture.
  template <class Snap>
  struct Entry {
    const std::string& first;
    Snap& second;
  };

  template <bool Const>
  class Iterator {
   public:
    using Snap = std::conditional_t<Const, const SourceSnap, SourceSnap>;
    using Owner = std::conditional_t<Const, const SourceSnaps, SourceSnaps>;
    using ExtraIt = std::conditional_t<Const, Extra::const_iterator, Extra::iterator>;
    using value_type = Entry<Snap>;
    using reference = Entry<Snap>&;
    using pointer = Entry<Snap>*;
    using difference_type = std::ptrdiff_t;
    using iterator_category = std::forward_iterator_tag;

    Iterator() = default;
    Iterator(Owner* owner, Table::const_iterator table, ExtraIt extra)
        : owner_(owner), table_(table), extra_(extra) {}
    // The entry read last is the iterator's own: a copy reads its own.
    Iterator(const Iterator& other)
        : owner_(other.owner_), table_(other.table_), extra_(other.extra_) {}
    Iterator& operator=(const Iterator& other) {
      owner_ = other.owner_;
      table_ = other.table_;
      extra_ = other.extra_;
      entry_.reset();
      return *this;
    }
    // A writable position reads as a read-only one.
    operator Iterator<true>() const requires(!Const) {
      return Iterator<true>(owner_, table_, extra_);
    }

    // The entry, kept in the iterator so that it reads as a reference
    // (`for (auto& [key, snap] : snaps)`); good until the iterator moves.
    reference operator*() const {
      if (fromTable())
        entry_.emplace(table_->first, owner_->snaps_[table_->second]);
      else
        entry_.emplace(extra_->first, extra_->second);
      return *entry_;
    }
    pointer operator->() const { return &**this; }
    Iterator& operator++() {
      entry_.reset();
      if (fromTable())
        ++table_;
      else
        ++extra_;
      return *this;
    }
    Iterator operator++(int) {
      Iterator was = *this;
      ++*this;
      return was;
    }
    friend bool operator==(const Iterator& a, const Iterator& b) {
      return a.table_ == b.table_ && a.extra_ == b.extra_;
    }

   private:
    friend class SourceSnaps;
    // The next entry in key order comes from the table.
    bool fromTable() const {
      const bool tableLeft = table_ != owner_->table().end();
      if (extra_ == owner_->extraEnd()) return tableLeft;
      return tableLeft && table_->first < extra_->first;
    }

    Owner* owner_ = nullptr;
    Table::const_iterator table_{};
    ExtraIt extra_{};
    mutable std::optional<Entry<Snap>> entry_;
  };
  using iterator = Iterator<false>;
  using const_iterator = Iterator<true>;

  SourceSnaps() = default;
  // `snaps` holds one picture for each slot of `table`.
  SourceSnaps(std::shared_ptr<const Table> table, std::vector<SourceSnap> snaps)
      : table_(std::move(table)), snaps_(std::move(snaps)) {
    if (snaps_.size() != this->table().size())
      throw std::invalid_argument("one picture for each slot of the table");
  }

  // The table of keys, to share with the next frame state.
  const std::shared_ptr<const Table>& sharedTable() const { return table_; }

  std::size_t size() const { return snaps_.size() + extra_.size(); }
  bool empty() const { return size() == 0; }

  const_iterator begin() const { return const_iterator(this, table().begin(), extra_.begin()); }
  const_iterator end() const { return const_iterator(this, table().end(), extra_.end()); }
  iterator begin() { return iterator(this, table().begin(), extra_.begin()); }
  iterator end() { return iterator(this, table().end(), extra_.end()); }

  const_iterator find(const std::string& key) const {
    if (const auto at = table().find(key); at != table().end())
      return const_iterator(this, at, extra_.lower_bound(key));
    if (const auto at = extra_.find(key); at != extra_.end())
      return const_iterator(this, table().lower_bound(key), at);
    return end();
  }
  iterator find(const std::string& key) {
    if (const auto at = table().find(key); at != table().end())
      return iterator(this, at, extra_.lower_bound(key));
    if (const auto at = extra_.find(key); at != extra_.end())
      return iterator(this, table().lower_bound(key), at);
    return end();
  }
  std::size_t count(const std::string& key) const { return table().count(key) + extra_.count(key); }
  bool contains(const std::string& key) const { return count(key) != 0; }

  const SourceSnap& at(const std::string& key) const {
    if (const SourceSnap* snap = lookUp(key)) return *snap;
    throw std::out_of_range("no source with this key");
  }
  SourceSnap& at(const std::string& key) {
    return const_cast<SourceSnap&>(std::as_const(*this).at(key));
  }
  // The picture of `key`, added with no picture when there is none yet.
  SourceSnap& operator[](const std::string& key) {
    if (const SourceSnap* snap = lookUp(key)) return const_cast<SourceSnap&>(*snap);
    return extra_[key];
  }
  // Adds `snap` under `key` unless the key has a picture already.
  std::pair<iterator, bool> emplace(const std::string& key, SourceSnap snap) {
    if (contains(key)) return {find(key), false};
    extra_.emplace(key, std::move(snap));
    return {find(key), true};
  }

 private:
  const Table& table() const {
    static const Table none;
    return table_ ? *table_ : none;
  }
  Extra::const_iterator extraEnd() const { return extra_.end(); }
  Extra::iterator extraEnd() { return extra_.end(); }
  const SourceSnap* lookUp(const std::string& key) const {
    if (const auto at = table().find(key); at != table().end()) return &snaps_[at->second];
    if (const auto at = extra_.find(key); at != extra_.end()) return &at->second;
    return nullptr;
  }

  std::shared_ptr<const Table> table_;
  std::vector<SourceSnap> snaps_;  // by slot of table_
  Extra extra_;                    // keys table_ lacks
};

}  // namespace brv
