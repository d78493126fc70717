// A map that frame states share while none of them changes it: the map is
// held through a shared pointer, read as a std::map, and copied first when
// written while another holder shares it. The frame planner hands every
// frame the table it made for the frame before while the inputs keep their
// keys and order.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <map>
#include <memory>
#include <utility>

namespace brv {

template <class K, class V>
class SharedMap {
 public:
  using Map = std::map<K, V>;
  using key_type = K;
  using mapped_type = V;
  using value_type = typename Map::value_type;
  using const_iterator = typename Map::const_iterator;
  using iterator = const_iterator;

  SharedMap() = default;
  SharedMap(std::initializer_list<value_type> values) : map_(std::make_shared<Map>(values)) {}
  // `map` was made as a mutable map (make_shared<Map>).
  explicit SharedMap(std::shared_ptr<const Map> map) : map_(std::move(map)) {}
  SharedMap& operator=(std::initializer_list<value_type> values) {
    map_ = std::make_shared<Map>(values);
    return *this;
  }
  SharedMap& operator=(Map map) {
    map_ = std::make_shared<Map>(std::move(map));
    return *this;
  }

  // The map, to share with another holder.
  const std::shared_ptr<const Map>& shared() const { return map_; }
  const Map& map() const { return map_ ? *map_ : empty_(); }

  std::size_t size() const { return map().size(); }
  bool empty() const { return map().empty(); }
  const_iterator begin() const { return map().begin(); }
  const_iterator end() const { return map().end(); }
  const_iterator find(const K& key) const { return map().find(key); }
  std::size_t count(const K& key) const { return map().count(key); }
  bool contains(const K& key) const { return map().count(key) != 0; }
  const V& at(const K& key) const { return map().at(key); }

  V& operator[](const K& key) { return own()[key]; }
  template <class... Args>
  std::pair<const_iterator, bool> emplace(Args&&... args) {
    return own().emplace(std::forward<Args>(args)...);
  }
  std::size_t erase(const K& key) { return contains(key) ? own().erase(key) : 0; }
  void clear() { map_.reset(); }

  friend bool operator==(const SharedMap& a, const SharedMap& b) {
    return a.map_ == b.map_ || a.map() == b.map();
  }

 private:
  static const Map& empty_() {
    static const Map none;
    return none;
  }
  // The map made this holder's own: copied first while another shares it.
  // Every map is made here or handed in whole, so writing the one this
  // holder alone keeps is sound.
  Map& own() {
    if (!map_)
      map_ = std::make_shared<Map>();
    else if (map_.use_count() != 1)
      map_ = std::make_shared<Map>(*map_);
    return const_cast<Map&>(*map_);
  }

  std::shared_ptr<const Map> map_;
};

}  // namespace brv
