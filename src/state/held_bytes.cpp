#include "state/held_bytes.h"

#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "state/production_blobs.h"
#include "state/production_state.h"

namespace brv {

namespace {

// What every heap block costs beside its contents.
constexpr std::size_t kBlock = 16;

std::size_t textBytes(const std::string& text) {
  // Short texts live inside the string object.
  return text.capacity() > 15 ? text.capacity() + 1 + kBlock : 0;
}

// The figures of the blobs measured lately, by key and revision: a few
// shows' worth, the oldest forgotten first.
template <typename Key>
class Figures {
 public:
  explicit Figures(std::size_t kept) : kept_(kept) {}
  std::optional<std::size_t> find(const Key& key) {
    std::lock_guard lock(mutex_);
    const auto it = figures_.find(key);
    if (it == figures_.end()) return std::nullopt;
    return it->second;
  }
  void remember(const Key& key, std::size_t bytes) {
    std::lock_guard lock(mutex_);
    if (!figures_.emplace(key, bytes).second) return;
    order_.push_back(key);
    while (order_.size() > kept_) {
      figures_.erase(order_.front());
      order_.pop_front();
    }
  }

 private:
  const std::size_t kept_;
  std::mutex mutex_;
  std::map<Key, std::size_t> figures_;
  std::deque<Key> order_;
};

// Blobs by key and revision (keys written together share a revision).
Figures<std::pair<std::string, std::uint64_t>>& blobFigures() {
  static Figures<std::pair<std::string, std::uint64_t>> figures(256);
  return figures;
}

// Inputs by revision, which no other input ever has: a few long shows'.
Figures<std::uint64_t>& inputFigures() {
  static Figures<std::uint64_t> figures(4096);
  return figures;
}

// An input as one element of the production's list of them.
std::size_t inputBytes(const ProductionInputs& inputs, std::size_t i) {
  const std::uint64_t revision = inputs.revision(i);
  if (const std::optional<std::size_t> figure = inputFigures().find(revision)) return *figure;
  const std::size_t bytes = sizeof(json) + heldBytes(json(inputs[i]));
  inputFigures().remember(revision, bytes);
  return bytes;
}

// What heldBytes of an object counts for the object itself and for one
// member beside the member's value.
constexpr std::size_t kObjectBytes = sizeof(json::object_t) + kBlock;
std::size_t memberBytes(const std::string& key) {
  return 32 + sizeof(std::string) + sizeof(json) + kBlock + textBytes(key);
}

// The blobs' figure, each blob's from what was remembered or, with
// `measure`, measured and remembered; none when one is missing.
std::optional<std::size_t> blobBytes(const ProductionBlobs& blobs, bool measure) {
  if (!blobs.is_object()) {
    if (!measure) return std::nullopt;
    return heldBytes(blobs.all());
  }
  auto& figures = blobFigures();
  std::size_t bytes = kObjectBytes;
  for (const auto& [key, blob] : blobs.all().get_ref<const json::object_t&>()) {
    const std::uint64_t revision = blobs.revision(key);
    std::optional<std::size_t> figure = figures.find({key, revision});
    if (!figure) {
      if (!measure) return std::nullopt;
      figure = heldBytes(blob);
      figures.remember({key, revision}, *figure);
    }
    bytes += memberBytes(key) + *figure;
  }
  return bytes;
}

}  // namespace

std::size_t heldBytes(const json& value) {
  std::size_t bytes = 0;
  // A stack of its own: a deeply nested value does not deepen this one.
  std::vector<const json*> pending{&value};
  while (!pending.empty()) {
    const json* v = pending.back();
    pending.pop_back();
    switch (v->type()) {
      case json::value_t::object:
        bytes += sizeof(json::object_t) + kBlock;
        for (const auto& [key, member] : v->get_ref<const json::object_t&>()) {
          // A tree node: its links, the key and the value.
          bytes += 32 + sizeof(std::string) + sizeof(json) + kBlock + textBytes(key);
          pending.push_back(&member);
        }
        break;
      case json::value_t::array: {
        const auto& items = v->get_ref<const json::array_t&>();
        bytes += sizeof(json::array_t) + kBlock + items.capacity() * sizeof(json) + kBlock;
        for (const json& item : items) pending.push_back(&item);
        break;
      }
      case json::value_t::string:
        bytes += sizeof(std::string) + kBlock + textBytes(v->get_ref<const std::string&>());
        break;
      case json::value_t::binary:
        bytes += sizeof(json::binary_t) + kBlock + v->get_binary().capacity() + kBlock;
        break;
      default:
        break;
    }
  }
  return bytes;
}

std::size_t heldBytes(ProductionState& production) {
  return heldBytesBesideBlobs(production) + heldBytes(std::as_const(production.ext));
}

std::size_t heldBytes(const ProductionBlobs& blobs) { return *blobBytes(blobs, true); }

std::optional<std::size_t> rememberedHeldBytes(const ProductionBlobs& blobs) {
  return blobBytes(blobs, false);
}

std::size_t heldBytesBesideBlobs(ProductionState& production) {
  // The inputs, each measured once at its revision, and the blobs are
  // moved aside (their revisions with them) while the rest is measured.
  std::size_t bytes = sizeof(ProductionState);
  const ProductionInputs& inputs = production.inputs;
  for (std::size_t i = 0; i < inputs.size(); ++i) bytes += inputBytes(inputs, i);
  ProductionBlobs blobs = std::move(production.ext);
  ProductionInputs aside = std::move(production.inputs);
  const auto putBack = [&] {
    production.inputs = std::move(aside);
    production.ext = std::move(blobs);
  };
  try {
    bytes += heldBytes(json(production));
  } catch (...) {
    putBack();
    throw;
  }
  putBack();
  return bytes;
}

}  // namespace brv
