// The production's module blobs: their revisions and their JSON form.
#include "state/production_blobs.h"

#include <algorithm>

#include <atomic>
#include <utility>

namespace brv {

namespace {

// One counter serves every ProductionBlobs, so no number is given twice and copies can be compared
// by revision alone. Being a function-local static, it is ready even for an object built during
// static initialisation.
std::atomic<std::uint64_t>& counter() {
  static std::atomic<std::uint64_t> revisions{0};
  return revisions;
}

const json& nullJson() {
  static const json none;
  return none;
}

}  // namespace

// fetch_add returns the old value, so the first revision is 1 and 0 is never given. Relaxed order
// is enough, since only the uniqueness of the number counts and no other data is published through
// it.
std::uint64_t ProductionBlobs::nextRevision() {
  return counter().fetch_add(1, std::memory_order_relaxed) + 1;
}

std::uint64_t ProductionBlobs::revisionsGiven() {
  return counter().load(std::memory_order_relaxed);
}

ProductionBlobs::ProductionBlobs() : value_(json::object()), whole_(nextRevision()) {}

ProductionBlobs& ProductionBlobs::operator=(json value) {
  value_ = std::move(value);
  // With no entries left, each key falls back to whole_, so one new number renews them all.
  revisions_.clear();
  whole_ = nextRevision();
  return *this;
}

ProductionBlobs::ProductionBlobs(ProductionBlobs&& other) noexcept
    : value_(std::move(other.value_)),
      revisions_(std::move(other.revisions_)),
      whole_(other.whole_) {
  other.value_ = json::object();
  other.revisions_.clear();
  // The old number went along with the blobs; keeping it here too would let equal revisions stand
  // for different values.
  other.whole_ = nextRevision();
}

ProductionBlobs& ProductionBlobs::operator=(ProductionBlobs&& other) noexcept {
  if (this != &other) {
    value_ = std::move(other.value_);
    revisions_ = std::move(other.revisions_);
    whole_ = other.whole_;
    other.value_ = json::object();
    other.revisions_.clear();
    other.whole_ = nextRevision();
  }
  return *this;
}

bool ProductionBlobs::contains(std::string_view key) const {
  return value_.is_object() && value_.find(key) != value_.end();
}

json::const_iterator ProductionBlobs::find(std::string_view key) const {
  return value_.is_object() ? value_.find(key) : value_.cend();
}

const json& ProductionBlobs::operator[](std::string_view key) const {
  if (!value_.is_object()) return nullJson();
  const auto it = value_.find(key);
  return it == value_.end() ? nullJson() : *it;
}

std::uint64_t ProductionBlobs::revision(std::string_view key) const {
  const auto it = revisions_.find(key);
  return it == revisions_.end() ? whole_ : it->second;
}

json& ProductionBlobs::write(const std::string& key) {
  // A value that is not an object is replaced whole by one.
  if (!value_.is_object()) *this = json::object();
  // This must follow the replacement above, which clears revisions_. With whole_ at 5 and a null
  // value, the replacement takes 6 and the key then takes 7.
  revisions_[key] = nextRevision();
  return value_[key];
}

bool ProductionBlobs::erase(const std::string& key) {
  if (!value_.is_object()) return false;
  const auto it = value_.find(key);
  if (it == value_.end()) return false;
  value_.erase(it);
  // The entry stays although the blob is gone: dropping it would bring back whole_, the number the
  // blob may have been read under.
  revisions_[key] = nextRevision();
  return true;
}

ProductionBlobs ProductionBlobs::without(std::string_view key) const {
  // What is not an object holds no blob of any key.
  if (!value_.is_object()) return *this;
  ProductionBlobs copy;
  for (auto it = value_.begin(); it != value_.end(); ++it)
    if (it.key() != key) copy.value_.emplace(it.key(), *it);
  // The remaining blobs are unchanged, so they keep their numbers in place of the one the
  // constructor drew.
  copy.whole_ = whole_;
  copy.revisions_ = revisions_;
  // Its absence is a value of its own.
  copy.revisions_[std::string(key)] = nextRevision();
  return copy;
}

std::uint64_t ProductionBlobs::latestRevision() const {
  std::uint64_t latest = whole_;
  for (const auto& [key, revision] : revisions_) latest = std::max(latest, revision);
  return latest;
}

bool operator==(const ProductionBlobs& a, const ProductionBlobs& b) {
  // Equal revisions hold equal blobs.
  if (a.whole_ == b.whole_ && a.revisions_ == b.revisions_) return true;
  // Different revisions prove nothing, as writing the same blob back also takes a new one, so the
  // values decide.
  return a.value_ == b.value_;
}

void to_json(json& j, const ProductionBlobs& r) { j = r.all(); }

bool jsonConvert(const json& v, ProductionBlobs& out) {
  if (v.is_null()) return false;
  out = v;
  return true;
}

}  // namespace brv
