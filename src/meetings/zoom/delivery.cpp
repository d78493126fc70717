/*
 * Routes pictures and sound by stream number to the input that owns the number, and keeps each
 * input's card and counters whether or not a source is attached. bind fills two maps, owners from
 * number to key and slots from key to state; frame and audio go through the first into the second.
 * Every public function holds the registry's mutex for its whole length. The mutex is not
 * recursive, so whatever a source does while being fed must not call back into these functions.
 */
#include "meetings/zoom/delivery.h"

#include <map>
#include <mutex>

#include "engine/sources/video_frame.h"
#include "meetings/zoom/zoom_source.h"

namespace brv::zoom::delivery {

namespace {

struct Slot {
  ZoomSource* source = nullptr;
  std::uint32_t videoId = 0;
  std::uint32_t audioId = 0;
  QImage card;
  std::uint64_t frames = 0;
  std::uint64_t audioFrames = 0;
};

struct Registry {
  std::mutex mutex;
  std::map<std::string, Slot> slots;
  std::map<std::uint32_t, std::string> owners;

  // Erases the entry only while the number still belongs to key. If A held 7 and B then bound 7,
  // A's later move off 7 finds B as the owner and leaves B's stream alone.
  void release(std::uint32_t id, const std::string& key) {
    auto it = owners.find(id);
    if (it != owners.end() && it->second == key) owners.erase(it);
  }
  // The returned pointer is good only while the mutex is held, since forget may erase the slot.
  Slot* ownerSlot(std::uint32_t id) {
    auto owner = owners.find(id);
    if (owner == owners.end()) return nullptr;
    auto slot = slots.find(owner->second);
    return slot == slots.end() ? nullptr : &slot->second;
  }
};

Registry& registry() {
  static Registry r;
  return r;
}

}  // namespace

void bind(const std::string& key, std::uint32_t videoId, std::uint32_t audioId) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  Slot& slot = r.slots[key];
  if (videoId != slot.videoId) {
    r.release(slot.videoId, key);
    slot.videoId = videoId;
    // 0 means no stream: it never enters owners, and the old count stays readable after an unbind.
    if (videoId != 0) {
      r.owners[videoId] = key;
      slot.frames = 0;
    }
  }
  if (audioId != slot.audioId) {
    r.release(slot.audioId, key);
    slot.audioId = audioId;
    if (audioId != 0) {
      r.owners[audioId] = key;
      slot.audioFrames = 0;
    }
  }
}

void showCard(const std::string& key, const QImage& picture) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  Slot& slot = r.slots[key];
  slot.card = picture;
  if (slot.source) slot.source->showCard(picture);
}

void forget(const std::string& key) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = r.slots.find(key);
  if (it == r.slots.end()) return;
  r.release(it->second.videoId, key);
  r.release(it->second.audioId, key);
  // An attached source keeps its slot, card included, so a later bind under the same key reaches
  // it again. Without a source the whole entry goes.
  if (it->second.source) {
    it->second.videoId = 0;
    it->second.audioId = 0;
  } else {
    r.slots.erase(it);
  }
}

void frame(std::uint32_t id, std::shared_ptr<const VideoFrame> picture) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  Slot* slot = r.ownerSlot(id);
  // owners holds picture and sound numbers alike, so a sound number passed here finds a slot but
  // is turned away.
  if (!slot || slot->videoId != id) return;
  ++slot->frames;
  if (slot->source) slot->source->deliverFrame(std::move(picture));
}

void audio(std::uint32_t id, const float* samples, std::size_t count) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  Slot* slot = r.ownerSlot(id);
  if (!slot || slot->audioId != id) return;
  slot->audioFrames += count;
  if (slot->source) slot->source->deliverAudio(samples, count);
}

std::uint64_t frames(const std::string& key) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = r.slots.find(key);
  return it == r.slots.end() ? 0 : it->second.frames;
}

std::uint64_t audioFrames(const std::string& key) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = r.slots.find(key);
  return it == r.slots.end() ? 0 : it->second.audioFrames;
}

void attach(const std::string& key, ZoomSource* source) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  Slot& slot = r.slots[key];
  slot.source = source;
  source->showFirst(slot.card.isNull() ? card("", "Not connected", true) : slot.card);
}

void detach(const std::string& key, ZoomSource* source) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = r.slots.find(key);
  // A newer source may have attached under the same key before the old one detaches; it must stay.
  if (it != r.slots.end() && it->second.source == source) it->second.source = nullptr;
}

}  // namespace brv::zoom::delivery
