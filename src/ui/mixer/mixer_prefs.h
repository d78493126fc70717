// What the mixer panel and its strips read of the settings: the "audioMixer"
// blob (strip size and the collapsed flags of the Master and bus strips),
// which buses have an output device, and the bus-button mode; and how they
// run their named functions.
#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <string>

namespace brv {

class FunctionEngine;

struct StripBuses;

// The "audioMixer" blob; an empty object when it is missing or not an object.
nlohmann::json mixerPrefs();
// Sets one member of the blob and stores the whole blob.
void setMixerPref(const std::string& member, const nlohmann::json& value);
// The stored strip size: "Compact" when missing or not a text.
QString mixerStripSize();
// The scale of a strip size: 1.35 for "Large", else 1.0.
double stripSizeScale(const QString& size);
// The bus ('A' to 'G') has an output device: neither empty nor "None".
bool busHasDevice(char letter);
// "Show all Bus Buttons" is on and at least four buses have a device.
bool useTwoBusRows();

// The input is routed to the letter ("M", "A" to "G").
bool routedTo(const StripBuses& buses, char letter);
// The Audio Settings dialog of a strip target, or the toast while no
// feature offers it.
void openAudioSettingsOf(const std::string& target);

// A fader or knob value with one decimal, a balance with two, in fixed
// notation with a point whatever the locale.
std::string fixedNumber(double value, int decimals);
// Runs a named function through the engine; a refused call is only logged.
void runMixerFunction(FunctionEngine& functions, const std::string& name,
                      const std::string& input = {}, const std::string& value = {});

}  // namespace brv
