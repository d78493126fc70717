/*
 * Keeps one process-wide table, keyed by input, of the video and audio bound to each input and how
 * much of it has arrived. bind sets the routes, the frame and audio functions add to the counters
 * of matching slots, and the readers report them. Counting searches by stream key, while the other
 * calls look up the input key. Each function takes the single mutex once and must not call another
 * one while holding it, since std::mutex is not recursive.
 */
#include "meet/mtslink/delivery.h"

#include <map>
#include <mutex>

namespace brv::mtslink::delivery {
namespace {

struct Slot {
  std::string video;
  std::string audio;
  bool mixed = false;
  QImage card;
  std::uint64_t frames = 0;
  std::uint64_t audioFrames = 0;
};

struct Table {
  std::mutex mutex;
  QString brand = QStringLiteral("MTS Link");
  std::map<std::string, Slot> slots;
};

Table& table() {
  static Table t;
  return t;
}

}  // namespace

// A counter restarts only when its own route changes, so binding again with the same values keeps
// both counts, and a new audio key leaves the video count alone.
void bind(const std::string& key, const std::string& video, const std::string& audio, bool mixed) {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  Slot& s = t.slots[key];
  if (s.video != video) {
    s.video = video;
    s.frames = 0;
  }
  if (s.audio == audio && s.mixed == mixed) return;
  s.audio = audio;
  s.mixed = mixed;
  s.audioFrames = 0;
}

void setBrand(const QString& text) {
  std::lock_guard lock(table().mutex);
  table().brand = text;
}

QString brand() {
  std::lock_guard lock(table().mutex);
  return table().brand;
}

void showCard(const std::string& key, const QImage& picture) {
  std::lock_guard lock(table().mutex);
  table().slots[key].card = picture;
}

void forget(const std::string& key) {
  std::lock_guard lock(table().mutex);
  table().slots.erase(key);
}

void frame(const std::string& video, const std::shared_ptr<const VideoFrame>&) {
  std::lock_guard lock(table().mutex);
  for (auto& [key, s] : table().slots)
    if (s.video == video) ++s.frames;
}

// Mixed slots are skipped even when the key matches, so a slot counts samples from either audio or
// mixed, not from both.
void audio(const std::string& key, const float*, std::size_t n) {
  std::lock_guard lock(table().mutex);
  for (auto& [k, s] : table().slots)
    if (!s.mixed && s.audio == key) s.audioFrames += n;
}

void mixed(const float*, std::size_t n) {
  std::lock_guard lock(table().mutex);
  for (auto& [k, s] : table().slots)
    if (s.mixed) s.audioFrames += n;
}

std::uint64_t frames(const std::string& key) {
  std::lock_guard lock(table().mutex);
  const auto it = table().slots.find(key);
  return it == table().slots.end() ? 0 : it->second.frames;
}

std::uint64_t audioFrames(const std::string& key) {
  std::lock_guard lock(table().mutex);
  const auto it = table().slots.find(key);
  return it == table().slots.end() ? 0 : it->second.audioFrames;
}

std::string videoOf(const std::string& key) {
  std::lock_guard lock(table().mutex);
  const auto it = table().slots.find(key);
  return it == table().slots.end() ? std::string() : it->second.video;
}

bool mixedOf(const std::string& key) {
  std::lock_guard lock(table().mutex);
  const auto it = table().slots.find(key);
  return it != table().slots.end() && it->second.mixed;
}

}  // namespace brv::mtslink::delivery
