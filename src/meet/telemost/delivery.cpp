/*
 * Fans participant pictures and the meeting mix out to the sources attached under input keys.
 * bind, showCard and attach create an entry on first use, so they may come in any order, and a
 * source that attaches late still gets the last card stored for its key. Sources are called with
 * the registry's mutex held, so detach waits for a delivery in progress.
 */
#include "meet/telemost/delivery.h"

#include <map>
#include <mutex>

#include "engine/sources/video_frame.h"
#include "meet/telemost/telemost_source.h"

namespace brv::telemost::delivery {
namespace {

struct Entry {
  TelemostSource* source = nullptr;
  std::string stream;
  bool live = false;
  QImage card;
  std::uint64_t frames = 0;
  std::uint64_t audioFrames = 0;
};

// Not recursive: a source must not call back into these functions from showCard, deliverFrame or
// deliverAudio, or it would deadlock.
std::mutex& mutex() {
  static std::mutex m;
  return m;
}

std::map<std::string, Entry>& entries() {
  static std::map<std::string, Entry> e;
  return e;
}

}  // namespace

void bind(const std::string& key, const std::string& stream, bool live) {
  std::lock_guard lock(mutex());
  Entry& e = entries()[key];
  // Binding again with the same stream keeps the count; a new stream starts it from zero.
  if (e.stream != stream) {
    e.stream = stream;
    e.frames = 0;
  }
  if (e.live != live) {
    e.live = live;
    e.audioFrames = 0;
  }
}

void showCard(const std::string& key, const QImage& image) {
  std::lock_guard lock(mutex());
  Entry& e = entries()[key];
  e.card = image;
  if (e.source) e.source->showCard(image);
}

void forget(const std::string& key) {
  std::lock_guard lock(mutex());
  const auto it = entries().find(key);
  if (it == entries().end()) return;
  if (it->second.source) {
    // An attached source keeps its entry, because erasing it would lose the pointer and a later
    // bind would reach nobody. Clearing the stream and live flag is enough to stop deliveries.
    it->second.stream.clear();
    it->second.live = false;
  } else {
    entries().erase(it);
  }
}

void frame(const std::string& stream, std::shared_ptr<const VideoFrame> frame) {
  if (stream.empty()) return;
  std::lock_guard lock(mutex());
  // Several inputs may show one stream, so the search goes on after a match.
  for (auto& [key, e] : entries()) {
    if (e.stream != stream) continue;
    ++e.frames;
    if (e.source) e.source->deliverFrame(frame);
  }
}

void audio(const float* samples, std::size_t count) {
  std::lock_guard lock(mutex());
  for (auto& [key, e] : entries()) {
    if (!e.live) continue;
    e.audioFrames += count;
    if (e.source) e.source->deliverAudio(samples, count);
  }
}

std::uint64_t frames(const std::string& key) {
  std::lock_guard lock(mutex());
  const auto it = entries().find(key);
  return it == entries().end() ? 0 : it->second.frames;
}

std::uint64_t audioFrames(const std::string& key) {
  std::lock_guard lock(mutex());
  const auto it = entries().find(key);
  return it == entries().end() ? 0 : it->second.audioFrames;
}

void attach(const std::string& key, TelemostSource* source) {
  std::lock_guard lock(mutex());
  Entry& e = entries()[key];
  e.source = source;
  source->showCard(e.card.isNull() ? card(QString(), QStringLiteral("Not connected"), true) : e.card);
}

void detach(const std::string& key, TelemostSource* source) {
  std::lock_guard lock(mutex());
  const auto it = entries().find(key);
  // If a newer source has already attached under this key, the older one's detach must not unhook
  // it.
  if (it != entries().end() && it->second.source == source) it->second.source = nullptr;
}

}  // namespace brv::telemost::delivery
