// Activator feedback: the state of the production as short texts per event
// name and input number, for controllers with lights and displays. Every
// second frame the table is built afresh and only the differences to the
// last one are announced, in key order, after a changed tally text.
//
// The table has some 30 entries per input. Its keys depend only on the
// input numbers and the Mix inputs, so they are laid out once, sorted, and
// kept until those change; a frame then only computes the values and
// compares them slot by slot.
#include <charconv>
#include <cstddef>
#include <cstdint>

#include "app/store.h"
#include "app/gui_thread.h"
#include "engine/activators/activators.h"
#include "engine/switching/switcher.h"

namespace brv {

namespace {

// Overlay channels proper; the rest of the overlay list holds stinger
// settings.
constexpr std::size_t kOverlayChannels = 8;
constexpr std::size_t kDynamicSlots = 4;

// What one entry of the table reports.
enum class Event : std::uint8_t {
  // Per input.
  Active,
  Preview,
  Playing,
  Volume,
  Sound,
  Solo,
  AudioAuto,
  Headphones,
  MasterSend,
  BusSend,     // arg: bus index
  Overlay,     // arg: channel index
  Dynamic,     // arg: slot index
  CallSound,   // arg: 0 master, 1 headphones, 2.. buses A to G
  CallPicture, // arg: output number 1 to 4
  MixActive,   // arg: list position of the Mix input
  MixPreview,  // arg: list position of the Mix input
  // Global.
  OverlayAny,  // arg: channel index
  FadeToBlack,
  Recording,
  Streaming,
  External,
  ZiredAvazoz,
  Fullscreen,
  MasterVolume,
  MasterSound,
  MasterHeadphones,
  BusVolume,  // arg: bus index
  BusSound,   // arg: bus index
  BusSolo,    // arg: bus index
};

struct Slot {
  std::string key;  // "<event>|<number>"
  std::size_t nameLength = 0;
  int number = 0;
  Event event = Event::Active;
  std::size_t input = 0;  // list position, for the per-input events
  std::size_t arg = 0;
};

}  // namespace

struct ActivatorLayout {
  std::vector<int> numbers;         // the inputs' numbers in list order
  std::vector<std::size_t> mixAt;   // list positions of the Mix inputs
  std::vector<Slot> slots;          // in key order, one per key
  std::vector<std::string> values;  // announced values, one per slot
};

namespace {

bool isMixInput(const InputState& in) { return in.type == "Mix" && in.virtualOf.empty(); }

const char* flag(bool on) { return on ? "1" : "0"; }

// A level of 0 to 100 as a fraction with two decimals ("0.75" for 75). The
// decimal point does not follow the process locale: controllers parse it.
std::string level(double stored) {
  char text[400];  // room for any double in fixed notation
  const auto r =
      std::to_chars(text, text + sizeof text, stored / 100.0, std::chars_format::fixed, 2);
  return r.ec == std::errc() ? std::string(text, r.ptr) : std::string("0.00");
}

bool sends(const StripBuses& buses, std::size_t bus) {
  const bool flags[] = {buses.A, buses.B, buses.C, buses.D, buses.E, buses.F, buses.G};
  return bus < std::size(flags) && flags[bus];
}

bool is(const std::optional<std::string>& key, const std::string& wanted) {
  return key && *key == wanted;
}

const OverlayState* overlay(const ProductionState& p, std::size_t channel) {
  return channel < p.overlays.size() ? &p.overlays[channel] : nullptr;
}

// Lays out every key of the table, sorted; a later entry under the same key
// (two inputs with one number) replaces an earlier one.
std::shared_ptr<ActivatorLayout> layOut(std::vector<int> numbers, std::vector<std::size_t> mixAt) {
  std::map<std::string, Slot> byKey;
  auto add = [&](const std::string& name, int number, Event event, std::size_t input,
                 std::size_t arg) {
    Slot slot{name + '|' + std::to_string(number), name.size(), number, event, input, arg};
    byKey[slot.key] = std::move(slot);
  };
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    const int n = numbers[i];
    add("Input", n, Event::Active, i, 0);
    add("InputPreview", n, Event::Preview, i, 0);
    add("InputPlaying", n, Event::Playing, i, 0);
    add("InputVolume", n, Event::Volume, i, 0);
    add("InputAudio", n, Event::Sound, i, 0);
    add("InputSolo", n, Event::Solo, i, 0);
    add("InputAudioAuto", n, Event::AudioAuto, i, 0);
    add("InputHeadphones", n, Event::Headphones, i, 0);
    add("InputMasterAudio", n, Event::MasterSend, i, 0);
    for (std::size_t b = 0; b < kBusLetters.size(); ++b)
      add(std::string("InputBus") + kBusLetters[b] + "Audio", n, Event::BusSend, i, b);
    for (std::size_t k = 0; k < kOverlayChannels; ++k)
      add("Overlay" + std::to_string(k + 1), n, Event::Overlay, i, k);
    for (std::size_t k = 0; k < kDynamicSlots; ++k)
      add("InputDynamic" + std::to_string(k + 1), n, Event::Dynamic, i, k);
    // The return sound and picture of a Video Call input.
    add("VideoCallAudioSourceMaster", n, Event::CallSound, i, 0);
    add("VideoCallAudioSourceHeadphones", n, Event::CallSound, i, 1);
    for (std::size_t b = 0; b < kBusLetters.size(); ++b)
      add(std::string("VideoCallAudioSourceBus") + kBusLetters[b], n, Event::CallSound, i, b + 2);
    for (std::size_t k = 1; k <= 4; ++k)
      add("VideoCallSourceOutput" + std::to_string(k), n, Event::CallPicture, i, k);
    for (std::size_t m = 0; m < mixAt.size(); ++m) {
      const std::string mix = std::to_string(m + 2);  // the main mix is 1
      add("InputMix" + mix, n, Event::MixActive, i, mixAt[m]);
      add("InputPreviewMix" + mix, n, Event::MixPreview, i, mixAt[m]);
    }
  }
  for (std::size_t k = 0; k < kOverlayChannels; ++k)
    add("Overlay" + std::to_string(k + 1) + "Any", 0, Event::OverlayAny, 0, k);
  add("FadeToBlack", 0, Event::FadeToBlack, 0, 0);
  add("Recording", 0, Event::Recording, 0, 0);
  add("Streaming", 0, Event::Streaming, 0, 0);
  add("External", 0, Event::External, 0, 0);
  add("ZiredAvazoz", 0, Event::ZiredAvazoz, 0, 0);
  add("Fullscreen", 0, Event::Fullscreen, 0, 0);
  add("MasterVolume", 0, Event::MasterVolume, 0, 0);
  add("MasterAudio", 0, Event::MasterSound, 0, 0);
  add("MasterHeadphones", 0, Event::MasterHeadphones, 0, 0);
  for (std::size_t b = 0; b < kBusLetters.size(); ++b) {
    const std::string bus = std::string("Bus") + kBusLetters[b];
    add(bus + "Volume", 0, Event::BusVolume, 0, b);
    add(bus + "Audio", 0, Event::BusSound, 0, b);
    add(bus + "Solo", 0, Event::BusSolo, 0, b);
  }

  auto layout = std::make_shared<ActivatorLayout>();
  layout->numbers = std::move(numbers);
  layout->mixAt = std::move(mixAt);
  layout->slots.reserve(byKey.size());
  for (auto& [key, slot] : byKey) layout->slots.push_back(std::move(slot));
  return layout;
}

std::string valueOf(const Slot& s, const ProductionState& p) {
  const InputState* in = s.input < p.inputs.size() ? &p.inputs[s.input] : nullptr;
  const BusState* bus = s.arg < p.audio.buses.size() ? &p.audio.buses[s.arg] : nullptr;
  if (!in && s.event <= Event::MixPreview) return "0";
  switch (s.event) {
    case Event::Active:
      return flag(is(p.active, in->key));
    case Event::Preview:
      return flag(is(p.preview, in->key));
    case Event::Playing:
      return flag(in->state == "Running");
    case Event::Volume:
      return level(in->audio.volume);
    case Event::Sound:
      return flag(!in->audio.muted);
    case Event::Solo:
      return flag(in->audio.solo);
    case Event::AudioAuto:
      return flag(in->audio.autoMix);
    case Event::Headphones:
      return flag(in->audio.headphones);
    case Event::MasterSend:
      return flag(in->audio.buses.M);
    case Event::BusSend:
      return flag(sends(in->audio.buses, s.arg));
    case Event::Overlay: {
      const OverlayState* o = overlay(p, s.arg);
      return o && is(o->input, in->key) ? o->phase : "0";
    }
    case Event::Dynamic:
      return flag(s.arg < p.dynamic.input.size() && is(p.dynamic.input[s.arg], in->key));
    case Event::CallSound: {
      if (!in->source.call) return "0";
      const std::string& sound = in->source.call->audioSource;
      if (s.arg == 0) return flag(sound == "Master");
      if (s.arg == 1) return flag(sound == "Headphones");
      return flag(s.arg - 2 < kBusLetters.size() &&
                  sound == std::string("Bus ") + kBusLetters[s.arg - 2]);
    }
    case Event::CallPicture:
      return flag(in->source.call &&
                  in->source.call->videoSource == "Output " + std::to_string(s.arg));
    case Event::MixActive:
    case Event::MixPreview: {
      if (s.arg >= p.inputs.size()) return "0";
      const std::optional<MixState>& mix = p.inputs[s.arg].mix;
      if (!mix) return "0";
      return flag(is(s.event == Event::MixActive ? mix->active : mix->preview, in->key));
    }
    case Event::OverlayAny: {
      const OverlayState* o = overlay(p, s.arg);
      return o && o->input ? o->phase : "0";
    }
    case Event::FadeToBlack:
      return flag(p.fadeToBlack);
    case Event::Recording:
      return flag(p.outputStatus.recording);
    case Event::Streaming: {
      bool on = false;
      for (bool channel : p.outputStatus.streaming) on = on || channel;
      return flag(on);
    }
    case Event::External:
      return flag(p.outputStatus.external);
    case Event::ZiredAvazoz:
      return flag(p.outputStatus.ziredAvazoz);
    case Event::Fullscreen:
      return flag(p.outputStatus.fullscreen);
    case Event::MasterVolume:
      return level(p.audio.master.volume);
    case Event::MasterSound:
      return flag(!p.audio.master.muted);
    case Event::MasterHeadphones:
      return level(p.audio.headphonesVolume);
    case Event::BusVolume:
      return bus ? level(bus->volume) : "0.00";
    case Event::BusSound:
      return flag(bus && !bus->muted);
    case Event::BusSolo:
      return flag(bus && bus->solo);
  }
  return "0";
}

}  // namespace

Activators::Activators(Store& store, const Switcher& switcher) : store_(store), switcher_(switcher) {}

Activators::~Activators() = default;

void Activators::reset() {
  lastTally_.clear();
  values_.clear();
  layout_.reset();
}

void Activators::setValue(const std::string& name, int number, std::string value) {
  values_[name + '|' + std::to_string(number)] = std::move(value);
}

void Activators::update() {
  BRV_GUI_THREAD_ONLY();
  const std::string tally = switcher_.tallyString();
  if (tally != lastTally_) {
    lastTally_ = tally;
    if (listeners_.tallyChanged) listeners_.tallyChanged(QString::fromStdString(tally));
  }

  const ProductionState& production = store_.production;
  std::vector<int> numbers;
  std::vector<std::size_t> mixAt;
  numbers.reserve(production.inputs.size());
  for (std::size_t i = 0; i < production.inputs.size(); ++i) {
    numbers.push_back(production.inputs[i].number);
    if (isMixInput(production.inputs[i])) mixAt.push_back(i);
  }
  // A new layout is compared with the table by key; the table is also read
  // that way when anything but this function changed its size.
  const bool sameKeys = layout_ && layout_->numbers == numbers &&
                        layout_->mixAt == mixAt &&
                        values_.size() == layout_->slots.size();
  if (!sameKeys) layout_ = layOut(std::move(numbers), std::move(mixAt));
  ActivatorLayout& layout = *layout_;

  auto announce = [this](const Slot& slot, const std::string& value) {
    if (!listeners_.activatorChanged) return;
    listeners_.activatorChanged(
        QString::fromUtf8(slot.key.data(), static_cast<qsizetype>(slot.nameLength)), slot.number,
        QString::fromStdString(value));
  };

  if (sameKeys) {
    for (std::size_t i = 0; i < layout.slots.size(); ++i) {
      std::string value = valueOf(layout.slots[i], production);
      if (value == layout.values[i]) continue;
      announce(layout.slots[i], value);
      values_[layout.slots[i].key] = value;
      layout.values[i] = std::move(value);
    }
    return;
  }

  // Entries of keys that are gone disappear without an announcement.
  std::map<std::string, std::string> table;
  layout.values.clear();
  layout.values.reserve(layout.slots.size());
  for (const Slot& slot : layout.slots) {
    std::string value = valueOf(slot, production);
    const auto old = values_.find(slot.key);
    if (old == values_.end() || old->second != value) announce(slot, value);
    table.emplace_hint(table.end(), slot.key, value);
    layout.values.push_back(std::move(value));
  }
  values_ = std::move(table);
}

std::string Activators::value(const std::string& name, int number) const {
  const auto it = values_.find(name + '|' + std::to_string(number));
  return it == values_.end() ? std::string() : it->second;
}

}  // namespace brv
