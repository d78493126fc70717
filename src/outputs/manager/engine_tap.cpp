/*
 * Lets an encoder session read the audio that the engine puts into a tap's ring. The reader shares
 * ownership of the tap, so what is queued can still be read after detach has taken it off the
 * engine.
 */
#include "outputs/manager/engine_tap.h"

#include <string>

#include "engine/audio_engine.h"
#include "engine/mix/audio_types.h"

namespace brv::out {

EngineTap::EngineTap(AudioEngine& engine, std::shared_ptr<AudioTap> tap) : engine_(&engine), tap_(std::move(tap)) {}

int EngineTap::channels() const { return tap_->channels; }

std::int64_t EngineTap::available() const { return static_cast<std::int64_t>(tap_->ring.queued()); }

std::int64_t EngineTap::read(float* dst, std::int64_t frames) {
  // A negative count would turn into a huge one in the cast to size_t.
  if (frames <= 0) return 0;
  return static_cast<std::int64_t>(tap_->ring.read(dst, static_cast<std::size_t>(frames)));
}

void EngineTap::discard() { tap_->ring.drop(tap_->ring.queued()); }

void EngineTap::detach() {
  // Makes a second detach do nothing, so the tap is removed once.
  if (!attached_) return;
  attached_ = false;
  engine_->removeTap(tap_);
}

std::shared_ptr<enc::TapReader> addEngineTap(AudioEngine& engine, const std::string& source, int channels) {
  auto tap = engine.addTap(source, channels);
  if (!tap) return nullptr;
  return std::make_shared<EngineTap>(engine, std::move(tap));
}

void removeEngineTap(const std::shared_ptr<enc::TapReader>& reader) {
  if (auto* tap = dynamic_cast<EngineTap*>(reader.get())) tap->detach();
}

}  // namespace brv::out
