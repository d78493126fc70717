// The production's module blobs: one JSON value per module key, saved as the
// "ext" object of every preset. It reads as that JSON value (it converts to
// a const one), and it keeps a revision for each key: every way to write a
// blob (`write`, `set`, `erase`) gives its key a new revision, and every way
// to replace the whole value (an assignment of JSON, `clear`) gives every
// key a new one. A copy keeps the revisions of what it copied, which hold
// the same values. Two equal revisions of a key therefore always hold
// equal blobs (or both no blob), in this production or any copy of it, so a
// reader that remembers the revision of a blob it has seen (the way back, a
// twin of an opened show's blobs, a module that mirrors its blob) skips the
// blob while the revision stays, without comparing it. Code that only
// reads goes through the const value, which moves no revision.
//
// The reference `write` returns is meant for the change it is taken for: a
// write through one kept past that would go unseen.
#pragma once

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <string_view>

#include "state/json_map.h"

namespace brv {

class ProductionBlobs {
 public:
  ProductionBlobs();
  // The whole value replaced: every key takes a new revision.
  ProductionBlobs& operator=(json value);
  ProductionBlobs(const ProductionBlobs&) = default;
  ProductionBlobs& operator=(const ProductionBlobs&) = default;
  // What is moved from is left with no blobs, under a revision of its own.
  ProductionBlobs(ProductionBlobs&& other) noexcept;
  ProductionBlobs& operator=(ProductionBlobs&& other) noexcept;

  // The blobs as one value, to read: an object of blobs by key (a value
  // read from a file that is not an object is kept as it was read).
  const json& all() const { return value_; }
  operator const json&() const { return value_; }

  bool is_object() const { return value_.is_object(); }
  bool empty() const { return !value_.is_object() || value_.empty(); }
  std::size_t size() const { return value_.is_object() ? value_.size() : 0; }
  bool contains(std::string_view key) const;
  json::const_iterator find(std::string_view key) const;
  json::const_iterator begin() const { return value_.cbegin(); }
  json::const_iterator end() const { return value_.cend(); }
  auto items() const { return value_.items(); }
  // The blob under `key`; null when there is none.
  const json& operator[](std::string_view key) const;
  // The same, throwing the JSON library's error when there is none.
  const json& at(const std::string& key) const { return value_.at(key); }

  // The revision of the blob under `key` (of its absence when there is
  // none); never 0.
  std::uint64_t revision(std::string_view key) const;

  // The blob under `key`, to write: it takes a new revision (a value that
  // is not an object becomes an empty object first, a key that holds no
  // blob holds null).
  json& write(const std::string& key);
  void set(const std::string& key, json blob) { write(key) = std::move(blob); }
  // Removes the blob under `key`; false when there was none.
  bool erase(const std::string& key);
  // No blobs at all.
  void clear() { *this = json::object(); }

  // A copy of all but the blob under `key`, each with its revision.
  ProductionBlobs without(std::string_view key) const;

  friend bool operator==(const ProductionBlobs& a, const ProductionBlobs& b);
  friend bool operator==(const ProductionBlobs& a, const json& b) { return a.value_ == b; }
  friend std::ostream& operator<<(std::ostream& out, const ProductionBlobs& blobs) {
    return out << blobs.value_;
  }

  // A revision no blob has had yet; any thread.
  static std::uint64_t nextRevision();
  // The newest revision given so far, of any blobs: every one given later
  // is above it.
  static std::uint64_t revisionsGiven();
  // The newest revision of any key (or of the whole value): it moves on
  // with every write, so two equal ones of the same blobs saw no write
  // between them.
  std::uint64_t latestRevision() const;

 private:
  json value_;
  // The revision of every key written since the whole value was last
  // replaced; any other key's is the value's.
  std::map<std::string, std::uint64_t, std::less<>> revisions_;
  std::uint64_t whole_ = 0;
};

void to_json(json& j, const ProductionBlobs& r);
// Takes any non-null value, as a plain JSON member would.
bool jsonConvert(const json& v, ProductionBlobs& out);

}  // namespace brv
