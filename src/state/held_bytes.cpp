#include "state/held_bytes.h"

#include <string>
#include <vector>

#include "state/production_state.h"

namespace brv {

namespace {

// What every heap block costs beside its contents.
constexpr std::size_t kBlock = 16;

std::size_t textBytes(const std::string& text) {
  // Short texts live inside the string object.
  return text.capacity() > 15 ? text.capacity() + 1 + kBlock : 0;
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
  return heldBytesBesideBlobs(production) + heldBytes(production.ext.all());
}

std::size_t heldBytesBesideBlobs(ProductionState& production) {
  ProductionBlobs blobs = std::move(production.ext);
  std::size_t bytes = sizeof(ProductionState);
  try {
    bytes += heldBytes(json(production));
  } catch (...) {
    production.ext = std::move(blobs);
    throw;
  }
  production.ext = std::move(blobs);
  return bytes;
}

}  // namespace brv
