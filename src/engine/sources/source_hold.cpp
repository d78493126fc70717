// Holding an input's picture across a rebuild of its source. A source
// rebuilt because the input's settings changed (another file, another
// template, another device) starts with an empty feed; until it publishes a
// frame, the input goes on showing the old source's last picture instead of
// nothing.
//
// Only the same input is held: the rebuild comes from a changed signature
// or a reload while the old source is still there, for an input of the same
// type. An input that went (removed, or a show opened over it) has its
// source disposed with everything the compositor keeps for it and nothing
// held, so its pictures never stand for an input that replaced it under
// the same key; a new type under the key is another input too.
//
// The hold is bounded. It ends at the new source's first frame; as soon as
// the new source reports an error (a missing file, "No media selected"), so
// that the operator sees the input's own failed state at once rather than
// a picture it no longer has; and after kHoldLimitMs without a frame, after
// which the input shows what its new source shows (nothing yet), as a
// source that is slow to open must not leave a stale picture on air.
#include "engine/sources/source.h"
#include "engine/sources/source_manager.h"
#include "state/input_state.h"

namespace brv {

namespace {

constexpr double kHoldLimitMs = 3000;

}  // namespace

void SourceManager::holdLastPicture(const std::string& key, const InputState& input) {
  const Source* old = ownSource(key);
  if (!old || !input.virtualOf.empty() || old->type != input.type) {
    held_.erase(key);
    return;
  }
  const std::uint64_t generation =
      static_cast<std::uint64_t>(old->feed->counter.load(std::memory_order_acquire));
  std::shared_ptr<const VideoFrame> frame = old->feed->current();
  if (!frame) {
    // A source rebuilt again before it made a picture: what it stood in
    // front of stays, on the time it has had already.
    const auto kept = held_.find(key);
    if (kept == held_.end() || kept->second.forFeed != old->feed->serial) held_.erase(key);
    return;
  }
  HeldPicture& held = held_[key];
  held.frame = std::move(frame);
  held.feedSerial = old->feed->serial;
  held.generation = generation;
  held.forFeed = 0;
  held.since = -1;
}

void SourceManager::bindHeldPicture(const std::string& key) {
  const auto held = held_.find(key);
  if (held == held_.end()) return;
  if (const Source* built = ownSource(key))
    held->second.forFeed = built->feed->serial;
  else
    held_.erase(held);
}

void SourceManager::releaseHeldPicture(const std::string& key, std::uint64_t feed) {
  const auto held = held_.find(key);
  if (held != held_.end() && held->second.forFeed == feed) held_.erase(held);
}

const HeldPicture* SourceManager::heldPicture(const std::string& key) const {
  const auto held = held_.find(key);
  if (held == held_.end()) return nullptr;
  const Source* s = ownSource(key);
  if (!s || s->feed->serial != held->second.forFeed ||
      s->feed->counter.load(std::memory_order_acquire) != 0)
    return nullptr;
  return &held->second;
}

void SourceManager::expireHeldPictures(double nowMs) {
  for (auto it = held_.begin(); it != held_.end();) {
    HeldPicture& held = it->second;
    if (held.since < 0) held.since = nowMs;
    if (!heldPicture(it->first) || nowMs - held.since >= kHoldLimitMs)
      it = held_.erase(it);
    else
      ++it;
  }
}

}  // namespace brv
