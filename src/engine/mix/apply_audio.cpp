// The audio mix configuration: one immutable snapshot of strips, buses and
// headphones for the mixer thread, rebuilt whole after every change that can
// affect the sound.
#include <atomic>

#include "app/store.h"
#include "engine/audio_engine.h"
#include "engine/engine_devices.h"
#include "engine/mix/audio_types.h"
#include "engine/mix/mix_builder.h"
#include "engine/mix/mix_config.h"
#include "engine/switching/switcher.h"
#include "state/vocab/input_types.h"

namespace brv {

namespace {

// Shared by all builders in the process, so two snapshots never carry the same version.
std::atomic<std::uint64_t> configVersion{0};

// Whether a strip is sent to the bus of this letter; any letter outside A to G, the master's M
// included, gives false.
bool routesTo(const StripBuses& buses, char letter) {
  switch (letter) {
    case 'A':
      return buses.A;
    case 'B':
      return buses.B;
    case 'C':
      return buses.C;
    case 'D':
      return buses.D;
    case 'E':
      return buses.E;
    case 'F':
      return buses.F;
    case 'G':
      return buses.G;
    default:
      return false;
  }
}

// The settings can express "no device" as an empty name or as "None".
bool isDevice(const std::string& name) { return !name.empty() && name != "None"; }

}  // namespace

std::string busMetersName(char letter) { return std::string("Bus") + letter; }

MixBuilder::MixBuilder(Store& store, const EngineDevices& devices, const Switcher& switcher,
                       SoundLookup sound)
    : store_(store), devices_(devices), switcher_(switcher), sound_(std::move(sound)) {}

void MixBuilder::applyInputAudio(const std::string& /*key*/) { apply(); }

// Collects strips, then buses, then the headphones into a fresh configuration and posts it as the
// last step, so the mixer thread never sees a half-filled one. Without an audio engine it returns
// before a version is used up.
void MixBuilder::apply() {
  AudioEngine* audioEngine = devices_.audio.get();
  if (!audioEngine) return;
  const ProductionState& production = store_.production;
  const AppSettings& settings = store_.settings;
  auto config = std::make_shared<MixConfig>();
  // fetch_add returns the old value, so adding 1 makes the first snapshot version 1.
  config->version = configVersion.fetch_add(1) + 1;

  // Collects the plug-in instances of one owner in slot order. Slots for which the factory has no
  // instance are skipped, and without a factory the list is empty.
  auto plugins = [this](const std::string& owner, const std::vector<PluginSlot>& slots) {
    std::vector<std::shared_ptr<AudioPlugin>> list;
    if (!pluginFactory_) return list;
    for (const PluginSlot& slot : slots) {
      std::shared_ptr<AudioPlugin> plugin = pluginFactory_(owner, slot);
      if (!plugin) continue;
      // The instance may already be in the snapshot being mixed, so this switch can take effect
      // before the new snapshot is posted; that is why it is atomic.
      plugin->enabled.store(slot.enabled);
      list.push_back(std::move(plugin));
    }
    return list;
  };

  for (const InputState& in : std::as_const(production.inputs)) {
    // Virtual inputs and inputs without audio get no strip, nor do those whose source is missing
    // or has no ring yet.
    if (!in.virtualOf.empty() || !in.hasAudio) continue;
    std::optional<SourceSound> sound = sound_(in.key);
    if (!sound) continue;
    std::shared_ptr<AudioRing> ring = std::move(sound->ring);
    if (!ring) continue;
    StripConfig strip;
    strip.key = in.key;
    strip.ring = std::move(ring);
    strip.settings = in.audio;
    // The program tally is looked up by input key. A type without video counts as on air whatever
    // the tally says, since it can't be switched to the program as a picture.
    strip.onAir =
        switcher_.programTally().count(in.key) != 0 || !inputTypeHas(in.type, SourceCap::Video);
    strip.live = sound->live;
    strip.meters = audioEngine->meters(in.key);
    strip.plugins = plugins(in.key, strip.settings.plugins);
    config->strips.push_back(std::move(strip));
  }

  const MixerState& mixer = production.audio;
  // Shared by the master and the lettered buses. The effects are copied before the plug-ins
  // because the plug-in slots are read from them; with no entry under the name, the bus keeps its
  // default effects.
  auto fill = [&](BusConfig& bus, const BusState& state, const std::string& fxName,
                  const std::string& metersName, bool active) {
    bus.volume = state.volume;
    bus.muted = state.muted;
    bus.solo = state.solo;
    bus.sendToMaster = state.sendToMaster;
    bus.testTone = state.testTone;
    bus.delayMs = state.delayMs;
    bus.active = active;
    if (auto it = mixer.fx.find(fxName); it != mixer.fx.end()) bus.fx = it->second;
    bus.plugins = plugins(fxName, bus.fx.plugins);
    bus.meters = audioEngine->meters(metersName);
  };

  fill(config->master, mixer.master, kMasterEffectsKey, kMasterMeters, true);
  for (int i = 0; i < kBusCount; ++i) {
    const char letter = kBusLetters[static_cast<std::size_t>(i)];
    bool active = false;
    // Looks at every input, including those that got no strip above; one routed input is enough to
    // make the bus active.
    for (const InputState& in : std::as_const(production.inputs))
      if (routesTo(in.audio.buses, letter)) {
        active = true;
        break;
      }
    const AudioOut& out = settings.audioOutputs.buses.bus(letter);
    // A bus playing a test signal sounds for its taps even with nothing
    // routed to it and no device.
    active = active || isDevice(out.device) || out.virtualDevice || isDevice(out.virtualCable) ||
             mixer.buses[static_cast<std::size_t>(i)].testTone != 0;
    fill(config->buses[static_cast<std::size_t>(i)], mixer.buses[static_cast<std::size_t>(i)],
         busEffectsKey(letter), busMetersName(letter), active);
  }

  config->headphonesVolume = mixer.headphonesVolume;
  // When the fade to black takes the sound too, a fade level of 0.25 leaves a gain of 0.75;
  // otherwise the gain stays 1.
  config->fadeGain = settings.audio.ftbIncludesAudio ? 1.0 - production.fadeLevel : 1.0;
  config->headphonesMuted = mixer.headphonesMuted;
  config->headphonesTone = mixer.headphonesTestTone;
  config->soloPfl = settings.audio.soloPfl;
  // Hands the snapshot over; from here on it must not be changed.
  audioEngine->setConfig(std::move(config));
}

}  // namespace brv
