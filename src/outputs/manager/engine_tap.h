// An encoder session's view of one of the audio engine's taps: the mixer
// writes the tap's ring, the session thread reads it through TapReader.
#pragma once

#include <memory>

#include "outputs/enc/tap_reader.h"

namespace brv {
class AudioEngine;
struct AudioTap;
}  // namespace brv

namespace brv::out {

class EngineTap : public enc::TapReader {
 public:
  EngineTap(AudioEngine& engine, std::shared_ptr<AudioTap> tap);

  int channels() const override;
  std::int64_t available() const override;
  std::int64_t read(float* dst, std::int64_t frames) override;
  void discard() override;

  // Takes the tap off the mixer; reading what is left stays safe.
  void detach();

 private:
  AudioEngine* engine_;
  std::shared_ptr<AudioTap> tap_;
  bool attached_ = true;
};

// Taps `source` ("Master", a bus, ...) on `engine` for a session; null when
// the engine has none to give.
std::shared_ptr<enc::TapReader> addEngineTap(AudioEngine& engine, const std::string& source, int channels);
// Takes a tap made by addEngineTap off its mixer; other readers are left alone.
void removeEngineTap(const std::shared_ptr<enc::TapReader>& reader);

}  // namespace brv::out
