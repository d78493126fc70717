/*
 * Turns named audio calls into changes of the production state: a handler reads the call's Value,
 * works out a new flag, level, bus or matrix, and writes it back. Handlers for one input are built
 * by onStrip, which finds the input and changes its strip through updateInput; onMixer does the
 * like for mixer-wide settings through the Store. Volume fades take time, so they go to the
 * switcher with a key, a level and a duration. registerAudioFunctions gathers the handlers in one
 * list and attaches them to the catalog in a single call at its end.
 */
#include "engine/functions/audio_functions.h"

#include <algorithm>
#include <charconv>
#include <regex>

#include "app/store.h"
#include "engine/catalog/function_engine.h"
#include "engine/functions/function_services.h"
#include "engine/functions/function_support.h"
#include "engine/params.h"
#include "engine/switching/switcher.h"
#include "state/api_error.h"
#include "state/ascii.h"
#include "state/input_state.h"
#include "state/production_records.h"
#include "state/production_state.h"

namespace brv {

namespace {

// Rows are output channels in left/right pairs, with even indexes on the left, so 18 rows make
// nine pairs. Columns are the source channels.
constexpr size_t kMatrixRows = 18;
constexpr size_t kMatrixColumns = 64;

using Matrix = std::vector<std::vector<double>>;

// A 1-based source channel from decimal digits; 0 when it is not 1 to 64.
size_t channelFromDigits(const std::string& digits) {
  unsigned n = 0;
  const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  // The whole text has to be consumed and fit an unsigned, so "12x" and a number too long to hold
  // both give 0, as does "65". Leading zeros are harmless: "007" is 7.
  if (ec != std::errc() || ptr != digits.data() + digits.size() || n < 1 || n > kMatrixColumns) return 0;
  return n;
}

// Gain `gain` for channel `left` on every left row and `right` on every
// right row (1-based channels; 0 leaves that side silent).
Matrix routed(size_t left, size_t right, double gain = 1.0) {
  Matrix m(kMatrixRows, std::vector<double>(kMatrixColumns, 0.0));
  for (size_t row = 0; row < kMatrixRows; ++row) {
    // For example routed(2, 1) puts the gain in column 1 of rows 0, 2, 4 and so on, and in column
    // 0 of rows 1, 3, 5, which exchanges the first two channels.
    const size_t channel = row % 2 == 0 ? left : right;
    if (channel) m[row][channel - 1] = gain;
  }
  return m;
}

using InputChange = std::function<void(StripSettings&, const std::string& value)>;

// Wraps a change to one strip as a catalog handler. The change runs inside the updateInput
// callback on the state given there, so a toggle or a relative level starts from the value it is
// about to replace.
fn::ServicesHandler onStrip(InputChange change) {
  return [change = std::move(change)](const FunctionServices& services, const CallArgs& args) {
    InputState& input = services.functions.requireInput(args);
    services.functions.updateInput(
        input, [&](InputState& in) { change(in.audio, args.value); }, true);
  };
}

// A strip level set from Value within [min, max].
fn::ServicesHandler stripLevel(double StripSettings::*field, double min, double max) {
  // The member pointer and the range are captured by value because the handler lives on in the
  // catalog after this call returns. The current level is passed to parseRelative as the base for
  // a relative Value.
  return onStrip([=](StripSettings& s, const std::string& v) {
    s.*field = parseRelative(v, s.*field, min, max);
  });
}

using fn::Switch;
using fn::switched;

// The three names of a strip switch: plain toggles, On sets, Off clears.
void addSwitch(fn::DefList& list, const std::string& name, bool StripSettings::*flag) {
  // With the name "Solo" this adds "Solo", "SoloOn" and "SoloOff". Each lambda keeps its own copy
  // of the switch kind, since the loop variable is gone when the handler runs.
  for (auto [suffix, how] : {std::pair{"", Switch::Toggle}, std::pair{"On", Switch::On},
                             std::pair{"Off", Switch::Off}})
    list.add(name + suffix, {"Input"}, onStrip([flag, how = how](StripSettings& s, const std::string&) {
               s.*flag = switched(how, s.*flag);
             }));
}

// Applies one switch to each bus letter in Value, so "ab" with On turns on A and B. Lower case
// counts as upper case, and other characters such as commas are skipped. With Toggle a repeated
// letter flips the flag again, so "AA" leaves it as it was.
fn::ServicesHandler audioBus(Switch how) {
  return onStrip([how](StripSettings& s, const std::string& value) {
    // An empty Value means the master alone.
    const std::string letters = value.empty() ? "M" : value;
    for (char c : letters) {
      const char u = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
      bool* entry = nullptr;
      switch (u) {
        case 'M': entry = &s.buses.M; break;
        case 'A': entry = &s.buses.A; break;
        case 'B': entry = &s.buses.B; break;
        case 'C': entry = &s.buses.C; break;
        case 'D': entry = &s.buses.D; break;
        case 'E': entry = &s.buses.E; break;
        case 'F': entry = &s.buses.F; break;
        case 'G': entry = &s.buses.G; break;
        default: break;
      }
      if (entry) *entry = switched(how, *entry);
    }
  });
}

// Level and duration of a fade Value "level,ms".
std::pair<double, double> fadeOf(const std::string& value) {
  const auto parts = splitList(value);
  // "50,2000" gives level 50 over 2000 ms, "50" alone takes 1000 ms, and a Value with no parts
  // fades to 0 in 1000 ms.
  const double level = parts.empty() ? 0 : requireValueNumber(parts[0], 0);
  const double duration = parts.size() > 1 ? requireDurationOf("Value", parts[1], 1000) : 1000;
  return {level, duration};
}

// The counterpart of onStrip for settings that belong to no input: the change gets the mixer part
// of the production state inside one Store update.
fn::ServicesHandler onMixer(std::function<void(MixerState&, const std::string&)> change) {
  return [change = std::move(change)](const FunctionServices&, const CallArgs& args) {
    Store::get().update([&](ProductionState& p) { change(p.audio, args.value); }, true);
  };
}

// Maps a signal name, or its digit, to the number kept in the testTone fields. The comparison is
// exact, so the caller has to pass lower-case text; an unknown name throws before anything is
// stored.
int testSignal(const std::string& signal) {
  if (signal == "off" || signal == "0") return 0;
  if (signal == "tone" || signal == "sine" || signal == "1") return 1;
  if (signal == "leftright" || signal == "2") return 2;
  if (signal == "pink" || signal == "3") return 3;
  if (signal == "beep" || signal == "4") return 4;
  throw ApiError("Signal must be Off, Tone, LeftRight, Pink or Beep");
}

// Value is "output,signal", and a missing signal means Tone. For example "busb,pink" becomes
// output "B" with signal 3.
void audioTestTone(const FunctionServices&, const CallArgs& args) {
  const auto parts = splitList(args.value);
  std::string output = parts.empty() ? std::string() : parts[0];
  const std::string signal = asciiLower(parts.size() >= 2 ? parts[1] : std::string("Tone"));
  for (char& c : output)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  const int kind = testSignal(signal);  // the signal is examined first
  // The long names are cut down to a single letter here, so that one check below covers them all.
  // "BUS" with nothing after it becomes empty and is refused there.
  if (output == "MASTER") output = "M";
  else if (output == "HEADPHONES") output = "H";
  else if (output.rfind("BUS", 0) == 0) output = output.substr(3);
  // The size is tested first, which also keeps output[0] from being read as a letter when the text
  // is empty.
  const bool valid = output.size() == 1 && (output[0] == 'M' || output[0] == 'H' ||
                                            kBusLetters.find(output[0]) != std::string_view::npos);
  if (!valid) throw ApiError("Output must be M, A-G or H");
  const char target = output[0];
  Store::get().update(
      [&](ProductionState& p) {
        if (target == 'M') p.audio.master.testTone = kind;
        else if (target == 'H') p.audio.headphonesTestTone = kind;
        else if (BusState* bus = p.audio.bus(target)) bus->testTone = kind;
      },
      false);
}

void applyMatrixPreset(const FunctionServices& services, const CallArgs& args) {
  Matrix matrix = channelMatrixPreset(args.value);  // read before the input is looked up
  // The name is kept as the caller wrote it, not lower-cased. A name that no preset rule knows is
  // recorded too, along with a matrix of no rows.
  const std::string name = args.value.empty() ? std::string("Default") : args.value;
  InputState& input = services.functions.requireInput(args);
  services.functions.updateInput(
      input,
      [&](InputState& in) {
        in.audio.matrix = matrix;
        in.audio.matrixPreset = name;
      },
      true);
}

}  // namespace

// The rules are tried in order and the first that fits decides. Text that none of them knows gives
// no rows, the same as "default".
Matrix channelMatrixPreset(const std::string& name) {
  const std::string text = asciiLower(name);
  if (text.empty() || text == "default" || text == "current") return {};
  // Both expressions are static so that they are compiled once. The pair is searched for anywhere
  // in the text, so "channels 3 + 4" routes 3 to the left and 4 to the right, while the single
  // form has to be the whole text.
  static const std::regex pair("(\\d+)\\s*\\+\\s*(\\d+)");
  static const std::regex single("^(?:ch|channel|mono)\\s*(\\d+)$");
  std::smatch m;
  // A pair with a channel outside 1 to 64 is not a pair; the rules below
  // take the text.
  if (std::regex_search(text, m, pair)) {
    const size_t a = channelFromDigits(m[1].str()), b = channelFromDigits(m[2].str());
    if (a && b) return routed(a, b);
  }
  if (text == "mono" || text == "mono mix") {
    // routed sets column 0 to 0.5 in each row and the loop sets column 1 to 0.5 as well, so each
    // output gets half of channel 1 plus half of channel 2 and two full-level channels don't add
    // up to double.
    Matrix mono = routed(1, 1, 0.5);
    for (auto& row : mono) row[1] = 0.5;
    return mono;
  }
  if (text == "left") return routed(1, 1);
  if (text == "right") return routed(2, 2);
  if (text == "swap") return routed(2, 1);
  if (std::regex_match(text, m, single)) {
    const std::string digits = m[1].str();
    // Digits only: beyond 64 (also too long to convert) is channel 64.
    size_t n = channelFromDigits(digits);
    // Digits that are all zeros become channel 1, so "ch 0" acts as "ch 1", while "ch 70" ends at
    // 64.
    if (!n) n = digits.find_first_not_of('0') == std::string::npos ? 1 : kMatrixColumns;
    return routed(n, n);
  }
  return {};
}

void registerAudioFunctions() {
  fn::DefList list{"audio", {}};
  const std::vector<std::string> withValue{"Input", "Value"};
  // Mute has the opposite sense: "AudioOn" clears it.
  for (auto [name, how] : {std::pair{"Audio", Switch::Toggle}, std::pair{"AudioOn", Switch::Off},
                           std::pair{"AudioOff", Switch::On}})
    list.add(name, {"Input"}, onStrip([how = how](StripSettings& s, const std::string&) {
               s.muted = switched(how, s.muted);
             }));
  // The flags are passed as member pointers, so one helper can serve any bool of the strip.
  addSwitch(list, "AudioAuto", &StripSettings::autoMix);
  addSwitch(list, "Solo", &StripSettings::solo);
  addSwitch(list, "SoloPFL", &StripSettings::soloPfl);
  list.add("AudioBus", withValue, audioBus(Switch::Toggle));
  list.add("AudioBusOn", withValue, audioBus(Switch::On));
  list.add("AudioBusOff", withValue, audioBus(Switch::Off));
  list.add("AudioChannelMatrixApplyPreset", withValue, applyMatrixPreset);
  list.add("SetVolume", withValue, stripLevel(&StripSettings::volume, 0, 100));
  list.add("SetBalance", withValue, stripLevel(&StripSettings::balance, -1, 1));
  list.add("SetGain", withValue, stripLevel(&StripSettings::gainDb, 0, 24));
  list.add("SetGainChannel1", withValue, stripLevel(&StripSettings::gainChannel1, 0, 24));
  list.add("SetGainChannel2", withValue, stripLevel(&StripSettings::gainChannel2, 0, 24));
  list.add("SetVolumeChannel1", withValue, stripLevel(&StripSettings::volumeChannel1, 0, 100));
  list.add("SetVolumeChannel2", withValue, stripLevel(&StripSettings::volumeChannel2, 0, 100));
  list.add("SetNoiseSuppression", withValue, stripLevel(&StripSettings::denoise, 0, 100));
  list.add("SetDereverb", withValue, stripLevel(&StripSettings::dereverb, 0, 100));
  // Value is read before the input is looked up, and just the input's key is passed on, so the
  // fade is not given a reference to the stored input.
  list.add("SetVolumeFade", withValue, [](const FunctionServices& services, const CallArgs& args) {
    const auto [level, duration] = fadeOf(args.value);
    const std::string key = services.functions.requireInput(args).key;
    services.switcher.fade(Switcher::FadeKind::Input, key, level, duration);
  });

  // As with "Audio", the stored flag is a mute: "HeadphonesAudioOn" clears it and
  // "HeadphonesAudioOff" sets it.
  for (auto [name, how] : {std::pair{"HeadphonesAudio", Switch::Toggle},
                           std::pair{"HeadphonesAudioOn", Switch::Off},
                           std::pair{"HeadphonesAudioOff", Switch::On}})
    list.add(name, {}, onMixer([how = how](MixerState& m, const std::string&) {
               m.headphonesMuted = switched(how, m.headphonesMuted);
             }));
  list.add("SetHeadphonesVolume", {"Value"}, onMixer([](MixerState& m, const std::string& v) {
             m.headphonesVolume = parseRelative(v, m.headphonesVolume, 0, 100);
           }));
  list.add("SetMasterVolume", {"Value"}, onMixer([](MixerState& m, const std::string& v) {
             m.master.volume = parseRelative(v, m.master.volume, 0, 100);
           }));
  list.add("SetMasterDelay", {"Value"}, onMixer([](MixerState& m, const std::string& v) {
             m.master.delayMs = parseRelative(v, m.master.delayMs, 0, 2000);
           }));
  list.add("SetMasterVolumeFade", {"Value"},
           [](const FunctionServices& services, const CallArgs& args) {
             const auto [level, duration] = fadeOf(args.value);
             services.switcher.fade(Switcher::FadeKind::Master, "M", level, duration);
           });
  // Clears the solo flag of the inputs and the buses in one update; the inputs' separate soloPfl
  // flags are left alone.
  list.add("SoloAllOff", {}, [](const FunctionServices&, const CallArgs&) {
    Store::get().update(
        [](ProductionState& p) {
          // Only a soloed input is written, so that a call with none soloed
          // is seen to change nothing.
          for (std::size_t i = 0; i < p.inputs.size(); ++i)
            if (std::as_const(p.inputs)[i].audio.solo) p.inputs.write(i).audio.solo = false;
          for (BusState& bus : p.audio.buses) bus.solo = false;
        },
        true);
  });
  list.add("AudioTestTone", {"Value"}, audioTestTone);
  // This edits the last definition in the list, so it has to stay directly after the add of
  // "AudioTestTone".
  list.defs.back().storeOnly = false;  // the tone plays in the audio engine
  registerFunctions("Audio", list.defs);
}

}  // namespace brv
