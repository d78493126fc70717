// The mix-configuration builder: turns the production, the settings and the
// sound of the live sources into the immutable snapshot the mixer thread
// mixes from (mix_config.h), rebuilt whole after every change that can affect
// the sound, and reads the mixer's meters back once per frame.
//
// GUI thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "engine/mix/meter_levels.h"

namespace brv {

class AudioPlugin;
class AudioRing;
class Store;
class Switcher;
struct EngineDevices;
struct PluginSlot;

class MixBuilder {
 public:
  // The sound an input's source delivers: its ring and whether it is live.
  struct SourceSound {
    std::shared_ptr<AudioRing> ring;
    bool live = false;
  };
  // The sound of the source of an input key; none when it has no source.
  using SoundLookup = std::function<std::optional<SourceSound>(const std::string& key)>;
  // Installed by the plug-in host: the instance of a plug-in slot of an
  // owner (an input key or a bus effects key), or none.
  using PluginFactory =
      std::function<std::shared_ptr<AudioPlugin>(const std::string&, const PluginSlot&)>;
  using Levels = MeterPair;

  MixBuilder(Store& store, const EngineDevices& devices, const Switcher& switcher,
             SoundLookup sound);

  // Builds the snapshot and hands it to the audio engine (none without one).
  void apply();
  // The same; the key is not used.
  void applyInputAudio(const std::string& key);
  void setPluginFactory(PluginFactory factory) { pluginFactory_ = std::move(factory); }

  // Reads the strip, bus and headphones meters of the last block into the
  // levels and the production.
  void readMeters();
  // Meter levels of the last frame, linear, left and right.
  const MeterLevels& meterLevels() const { return meters_; }
  // Replaces the levels until the next frame reads the meters (tests).
  void setMeterLevels(MeterLevels levels) { meters_ = std::move(levels); }

 private:
  Store& store_;
  const EngineDevices& devices_;
  const Switcher& switcher_;
  SoundLookup sound_;
  PluginFactory pluginFactory_;
  MeterLevels meters_;
};

}  // namespace brv
