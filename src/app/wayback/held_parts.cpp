/*
 * Keeps one mutex-guarded table from a part's hash to a weak owner and the function that remakes
 * its bytes on lookup.
 */
#include "app/wayback/held_parts.h"

#include <mutex>
#include <unordered_map>

namespace brv {

namespace {

struct Held {
  std::weak_ptr<const void> owner;
  QByteArray (*text)(const void*) = nullptr;
};

struct HeldParts {
  std::mutex lock;
  std::unordered_map<std::string, Held> byHash;
  std::size_t pruneAt = 1024;
};

HeldParts& held() {
  static HeldParts* parts = new HeldParts;  // outlives the writers at exit
  return *parts;
}

}  // namespace

void noteWaybackHeld(const std::string& hash, const std::shared_ptr<const void>& owner,
                     QByteArray (*text)(const void* owner)) {
  if (hash.empty() || !owner || !text) return;
  HeldParts& parts = held();
  std::lock_guard lock(parts.lock);
  // A new hash gets an empty entry, whose owner counts as expired, so it is filled below.
  Held& entry = parts.byHash[hash];
  // Any value still held makes the same bytes.
  if (!entry.owner.expired()) return;
  entry = {owner, text};
  if (parts.byHash.size() < parts.pruneAt) return;
  std::erase_if(parts.byHash, [](const auto& h) { return h.second.owner.expired(); });
  // With 300 entries left, the next sweep waits for 1624, so sweeps stay rare as the table grows.
  parts.pruneAt = 2 * parts.byHash.size() + 1024;
}

std::optional<QByteArray> waybackHeldBytes(const std::string& hash) {
  std::shared_ptr<const void> owner;
  QByteArray (*text)(const void*) = nullptr;
  {
    HeldParts& parts = held();
    std::lock_guard lock(parts.lock);
    const auto it = parts.byHash.find(hash);
    if (it == parts.byHash.end()) return std::nullopt;
    // This strong reference keeps the value alive once the lock is released, so text runs without
    // blocking other threads.
    owner = it->second.owner.lock();
    text = it->second.text;
  }
  if (!owner) return std::nullopt;
  return text(owner.get());
}

}  // namespace brv
