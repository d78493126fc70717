#include "engine/audio_engine.h"

#include "engine/mix/audio_types.h"

namespace brv {

namespace {

class NullAudioEngine : public AudioEngine {
 public:
  void start() override {}
  void stop() override {}
  void setDevice(const std::string&, const std::string&, const std::string&) override {}
};

// Never destroyed: the engine resets the virtual devices while the program's
// statics are torn down.
AudioEngine::Factory& factory() {
  static auto* f = new AudioEngine::Factory;
  return *f;
}

vaudio::Driver& driver() {
  static auto* d = new vaudio::Driver;
  return *d;
}

}  // namespace

std::unique_ptr<AudioEngine> AudioEngine::create() {
  if (factory()) return factory()();
  return std::make_unique<NullAudioEngine>();
}

void AudioEngine::setFactory(Factory f) { factory() = std::move(f); }

// Without a mixer a tap stays silent: it is never fed.
std::shared_ptr<AudioTap> AudioEngine::addTap(const std::string& source, int channels) {
  return std::make_shared<AudioTap>(source, channels);
}

namespace vaudio {

void apply(AudioEngine& engine, const AudioOutputsSettings& outputs) {
  if (driver().apply) driver().apply(engine, outputs);
}

void reset(bool atExit) {
  if (driver().reset) driver().reset(atExit);
}

void setDriver(Driver d) { driver() = std::move(d); }

}  // namespace vaudio

}  // namespace brv
