/*
 * Routes incoming video and audio to the inputs that show them. Each input key has a binding that
 * says which stream and sound it takes, and it may exist before its source attaches or after it
 * detaches. One mutex guards the bindings and the brand, and it stays held during calls into a
 * source, so once detach() returns no other thread is still delivering to that source through this
 * key.
 */
#include "meetings/kit/delivery.h"

#include "meetings/kit/participant_source.h"
#include "meetings/kit/status_card.h"

namespace brv::meet {

Delivery::Delivery(QString brand) : brand_(std::move(brand)) {}

void Delivery::bind(const std::string& key, const std::string& stream, const std::string& audioFrom,
                    bool mixed) {
  std::lock_guard lock(mutex_);
  Binding& b = bindings_[key];
  // Repeating a binding keeps its counters; only a real change restarts the affected one. A new
  // stream zeroes the video count and leaves the audio count alone.
  if (b.stream != stream) {
    b.stream = stream;
    b.frameCount = 0;
  }
  if (b.audioFrom != audioFrom || b.mixed != mixed) {
    b.audioFrom = audioFrom;
    b.mixed = mixed;
    b.audioCount = 0;
  }
}

void Delivery::setBrand(const QString& brand) {
  std::lock_guard lock(mutex_);
  brand_ = brand;
}

QString Delivery::brand() const {
  std::lock_guard lock(mutex_);
  return brand_;
}

// The card is kept even without a source, and attach() shows it later.
void Delivery::showCard(const std::string& key, const QImage& card) {
  std::lock_guard lock(mutex_);
  Binding& b = bindings_[key];
  b.card = card;
  if (b.source) b.source->showCard(card);
}

void Delivery::forget(const std::string& key) {
  std::lock_guard lock(mutex_);
  const auto it = bindings_.find(key);
  if (it == bindings_.end()) return;
  if (!it->second.source) {
    bindings_.erase(it);
    return;
  }
  // An attached source keeps its entry; with the routes cleared, neither video nor audio matches
  // it.
  it->second.stream.clear();
  it->second.audioFrom.clear();
  it->second.mixed = false;
}

void Delivery::frame(const std::string& stream, const std::shared_ptr<const VideoFrame>& frame) {
  // Unbound entries have an empty stream, so an empty name would match them all.
  if (stream.empty()) return;
  std::lock_guard lock(mutex_);
  for (auto& [key, b] : bindings_) {
    if (b.stream != stream) continue;
    ++b.frameCount;
    if (b.source) b.source->deliverFrame(frame);
  }
}

void Delivery::audio(const std::string& participant, const float* samples, std::size_t frames) {
  if (participant.empty()) return;
  std::lock_guard lock(mutex_);
  for (auto& [key, b] : bindings_) {
    // Mixed inputs get their sound from mixed() only, even if audioFrom names this participant.
    if (b.mixed || b.audioFrom != participant) continue;
    // Counts sample frames, not calls: two buffers of 480 add 960. It counts without a source too.
    b.audioCount += frames;
    if (b.source) b.source->deliverAudio(samples, frames);
  }
}

void Delivery::mixed(const float* samples, std::size_t frames) {
  std::lock_guard lock(mutex_);
  for (auto& [key, b] : bindings_) {
    if (!b.mixed) continue;
    b.audioCount += frames;
    if (b.source) b.source->deliverAudio(samples, frames);
  }
}

std::uint64_t Delivery::frames(const std::string& key) const {
  std::lock_guard lock(mutex_);
  const auto it = bindings_.find(key);
  return it == bindings_.end() ? 0 : it->second.frameCount;
}

std::uint64_t Delivery::audioFrames(const std::string& key) const {
  std::lock_guard lock(mutex_);
  const auto it = bindings_.find(key);
  return it == bindings_.end() ? 0 : it->second.audioCount;
}

// The source must not be null.
void Delivery::attach(const std::string& key, ParticipantSource* source) {
  std::lock_guard lock(mutex_);
  Binding& b = bindings_[key];
  b.source = source;
  // A newer source of the key replaces an older one; it starts with the
  // input's card, or the brand card until the service gives one.
  source->showCard(!b.card.isNull() ? b.card : card(QString(), QStringLiteral("Not connected"), brand_));
}

void Delivery::detach(const std::string& key, ParticipantSource* source) {
  std::lock_guard lock(mutex_);
  const auto it = bindings_.find(key);
  // Compares the pointer so a late detach of a replaced source does nothing: attach A, attach B,
  // detach A leaves B in place.
  if (it != bindings_.end() && it->second.source == source) it->second.source = nullptr;
}

}  // namespace brv::meet
