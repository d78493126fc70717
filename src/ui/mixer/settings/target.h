// The strip an Audio Settings dialog edits, named by its key: "master", "bus:"
// and a letter, or an input's key. The six effect fields (equaliser,
// compressor, gate, gain, automatic gain and plug-ins) live in the input's
// strip or in the mixer's effect entry of the Master or bus.
//
// Reading never writes: a missing effect entry reads as defaults and is
// made by the first edit. After an input is gone its dialog reads defaults
// and writes nothing.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "state/input_state.h"
#include "state/production_records.h"

namespace brv {

struct FxFields {
  EqSettings& eq;
  CompressorSettings& compressor;
  GateSettings& gate;
  double& gainDb;
  bool& agc;
  std::vector<PluginSlot>& plugins;
};

struct Target {
  std::string key;

  bool isInput() const;
  bool isMaster() const { return key == "master"; }
  // The bus letter of a bus target, else 0.
  char busLetter() const;
  // The meter key of the audio engine: the input's key, "master", "BusA".
  std::string meterKey() const;
  // The six fields as they stand now.
  FxSettings read() const;
  // One store update, marking the production unsaved; nothing when an
  // input target's input is gone.
  void edit(const std::function<void(FxFields&)>& change) const;
  // For an input target: one store update of the input's strip, nothing
  // when it is gone.
  void editInput(const std::function<void(InputState&)>& change) const;
  // For a bus or Master target: one store update of its mixer record.
  void editBus(const std::function<void(BusState&)>& change) const;
};

}  // namespace brv
