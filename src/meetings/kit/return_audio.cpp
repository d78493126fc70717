/*
 * Moves sound from an engine tap to a client's sink on a thread of its own. The tap can be
 * exchanged while the pump runs, guarded by a mutex, but the sink is set only while no pump
 * exists. Stopping also removes the tap, so setTap has to follow start.
 */
#include "meetings/kit/return_audio.h"

#include <algorithm>
#include <chrono>

#include "engine/audio_engine.h"
#include "engine/mix/audio_types.h"

namespace brv::meet {

// Inputs "a" and "b" left out of "Bus C" give "mm:a,b:C". Any other text, "None" included, gives
// the master's "M".
std::string returnTapName(const std::vector<std::string>& leftOut, const std::string& bus) {
  std::string name = "mm:";
  for (std::size_t i = 0; i < leftOut.size(); ++i) name += (i ? "," : "") + leftOut[i];
  const char letter = bus.size() == 5 && bus.rfind("Bus ", 0) == 0 ? bus[4] : 'M';
  return name + ":" + letter;
}

ReturnAudio::ReturnAudio(AudioEngine* engine) : engine_(engine) {}

ReturnAudio::~ReturnAudio() { stop(); }

void ReturnAudio::start(Sink sink) {
  // The old pump must be joined first: it reads `sink_` without a lock, and assigning over a
  // joinable std::thread ends the program.
  stop();
  sink_ = std::move(sink);
  run_.store(true, std::memory_order_release);
  pump_ = std::thread([this] { loop(); });
}

void ReturnAudio::setTap(const std::string& name) {
  std::shared_ptr<AudioTap> old, fresh;
  {
    std::lock_guard lock(tapMutex_);
    if (name == tapName_) return;
  }
  // The engine is called outside the lock, so the pump is not held up meanwhile.
  if (!name.empty() && engine_) fresh = engine_->addTap(name, 2);
  {
    std::lock_guard lock(tapMutex_);
    old = std::move(tap_);
    tap_ = std::move(fresh);
    tapName_ = name;
  }
  if (old && engine_) engine_->removeTap(old);
}

std::string ReturnAudio::tapName() const {
  std::lock_guard lock(tapMutex_);
  return tapName_;
}

void ReturnAudio::stop() {
  run_.store(false, std::memory_order_release);
  // Waits for the current cycle to finish. The sink runs on the pump thread, so it must not call
  // stop.
  if (pump_.joinable()) pump_.join();
  setTap("");
}

void ReturnAudio::drain(AudioTap& tap, std::vector<float>& buffer, const Sink& sink) {
  AudioRing& ring = tap.ring;
  // With 6000 frames queued, 4080 are dropped and 1920 remain.
  if (ring.queued() > kBacklog) ring.drop(ring.queued() - kKeep);
  buffer.resize(kChunk * 2);
  for (;;) {
    const std::size_t available = ring.queued();
    const std::size_t n = ring.read(buffer.data(), std::min(available, kChunk));
    if (n == 0) return;
    if (sink) sink(buffer.data(), n);
    if (available < kChunk) return;
  }
}

void ReturnAudio::loop() {
  std::vector<float> buffer(kChunk * 2);
  while (run_.load(std::memory_order_acquire)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::shared_ptr<AudioTap> tap;
    {
      std::lock_guard lock(tapMutex_);
      // The copied pointer keeps the tap alive for this cycle even if setTap replaces it.
      tap = tap_;
    }
    if (tap && tap->channels == 2) drain(*tap, buffer, sink_);
  }
}

}  // namespace brv::meet
