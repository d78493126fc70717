// One input's channel strip on the audio mixer, and the processing records
// (equaliser, compressor, gate, plug-ins) that strips share with the master
// and bus effect chains.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "state/json_map.h"

namespace brv {

// Where a strip is sent: the master and buses A to G.
struct StripBuses {
  bool M = true;
  bool A = false;
  bool B = false;
  bool C = false;
  bool D = false;
  bool E = false;
  bool F = false;
  bool G = false;

  bool operator==(const StripBuses&) const = default;
};

// One equaliser band.
struct EqBand {
  bool enabled = true;
  std::string type = "Bell";  // "Bell", "LowShelf", "HighShelf", "LowCut", ...
  double freq = 1000.0;       // Hz
  double gain = 0.0;          // dB
  double q = 0.71;
  int slope = 12;  // dB per octave, for the cut filters

  bool operator==(const EqBand&) const = default;
};

struct EqSettings {
  bool enabled = false;
  std::vector<EqBand> bands;
  double outputGain = 0.0;  // dB

  bool operator==(const EqSettings&) const = default;
};

struct CompressorSettings {
  bool enabled = false;
  double threshold = -10.0;  // dB
  double ratio = 1.0;
  double knee = 6.0;       // dB
  double attack = 10.0;    // ms
  double release = 100.0;  // ms
  double makeup = 0.0;     // dB
  double lookahead = 0.0;  // ms
  double range = 60.0;     // dB
  double mix = 100.0;      // percent
  bool autoMakeup = false;
  std::string style = "Clean";

  bool operator==(const CompressorSettings&) const = default;
};

struct GateSettings {
  bool enabled = false;
  double threshold = -100.0;  // dB
  double range = 80.0;        // dB
  double attack = 1.0;        // ms
  double hold = 50.0;         // ms
  double release = 150.0;     // ms

  bool operator==(const GateSettings&) const = default;
};

// One plug-in of a processing chain.
struct PluginSlot {
  std::string id;
  std::string path;
  std::string name;
  std::string uid;
  bool enabled = true;
  std::string state;  // the host's saved state, Base64

  bool operator==(const PluginSlot&) const = default;
};

// One input's mixer strip. The meter members are live readings and are
// neither written nor read.
struct StripSettings {
  double volume = 100.0;
  double balance = 0.0;
  bool muted = false;
  bool solo = false;
  StripBuses buses;
  double gainDb = 0.0;
  double gainChannel1 = 0.0;
  double gainChannel2 = 0.0;
  bool autoMix = true;
  double delayMs = 0.0;
  EqSettings eq;
  CompressorSettings compressor;
  GateSettings gate;
  bool agc = false;
  bool headphones = true;
  double headphonesVolume = 100.0;
  std::string channelMode = "All";
  double volumeChannel1 = 100.0;
  double volumeChannel2 = 100.0;
  bool pad20 = false;
  bool visibleInMixer = true;
  bool soloPfl = false;
  bool stripCollapsed = false;
  std::vector<PluginSlot> plugins;
  std::vector<double> channelMixer;         // level per source channel
  std::vector<std::vector<double>> matrix;  // output channel rows; < 18 rows: default routing
  std::string matrixPreset = "Default";
  std::map<std::string, double> busVolume;  // send level per bus, "M" or "A".."G"
  double meterLeft = 0.0;                   // live, dB
  double meterRight = 0.0;                  // live, dB
  double denoise = 0.0;
  double dereverb = 0.0;

  bool operator==(const StripSettings&) const = default;
};

void to_json(json& j, const StripBuses& r);
void from_json(const json& j, StripBuses& r);
void to_json(json& j, const EqBand& r);
void from_json(const json& j, EqBand& r);
void to_json(json& j, const CompressorSettings& r);
void from_json(const json& j, CompressorSettings& r);
void to_json(json& j, const GateSettings& r);
void from_json(const json& j, GateSettings& r);
void to_json(json& j, const PluginSlot& r);
void from_json(const json& j, PluginSlot& r);
void to_json(json& j, const StripSettings& r);
void from_json(const json& j, StripSettings& r);

void to_json(json& j, const EqSettings& r);
// Unlike the other readers this one first resets the equaliser, whatever the
// value, and also understands the older graphic form in which "bands" is a
// list of ten gains. A member of the wrong type throws the JSON library's
// type error; the members read before it keep their values.
void from_json(const json& j, EqSettings& r);
// The member rule for an equaliser inside another record: any present value
// resets and reads it, and a type error ends the read without escaping.
// `jsonGet(j, "eq", r.eq)` uses this overload.
bool jsonConvert(const json& v, EqSettings& out);

}  // namespace brv
