// zAro's audio attributes (of every Input element, of AudioMaster and of
// the AudioBusA-G elements) and the production's mixer strips, buses and
// bus effects, both ways. zAro keeps volumes and gains as amplitudes, the
// production faders and decibels. Writers change only what differs.
#pragma once

#include "state/app_settings.h"
#include "state/production_state.h"
#include "interop/zaro/xml_tree.h"

namespace brv::zaro {

void readInputAudio(const XNode& input, StripSettings& strip);
void writeInputAudio(XNode& input, const StripSettings& strip);
void readBus(const XNode& element, BusState& bus, FxSettings& fx);
void writeBus(XNode& element, const BusState& bus, const FxSettings& fx);

// The AudioMaster and AudioBusX root children, each way.
void readMixer(const XNode& root, MixerState& mixer);
void writeMixer(XNode& root, const ProductionState& production, const AppSettings& settings);

}  // namespace brv::zaro
