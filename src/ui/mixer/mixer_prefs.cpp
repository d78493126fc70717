/*
 * Reads and writes the mixer's stored preferences, answers questions about bus devices and
 * routing, and formats values and runs calls for the mixer's functions. Settings are fetched from
 * the store at each call and not cached here, so callers see the current ones.
 */
#include "ui/mixer/mixer_prefs.h"

#include <charconv>

#include "app/module_ext.h"
#include "app/registries/ui_catalog.h"
#include "app/store.h"
#include "engine/engine.h"
#include "state/function_call.h"
#include "ui/kit/toast.h"
#include "ui/kit/window_registry.h"

namespace brv {

nlohmann::json mixerPrefs() {
  nlohmann::json blob = settingsExt("audioMixer");
  return blob.is_object() ? blob : nlohmann::json::object();
}

// The blob is read, changed and written back whole, so storing "stripSize" keeps "collapsed". A
// stored blob that is not an object is replaced by a new one.
void setMixerPref(const std::string& member, const nlohmann::json& value) {
  nlohmann::json blob = mixerPrefs();
  blob[member] = value;
  setSettingsExt("audioMixer", blob);
}

QString mixerStripSize() {
  const nlohmann::json blob = mixerPrefs();
  const auto it = blob.find("stripSize");
  if (it == blob.end() || !it->is_string()) return "Compact";
  return QString::fromStdString(it->get<std::string>());
}

double stripSizeScale(const QString& size) { return size == "Large" ? 1.35 : 1.0; }

bool busHasDevice(char letter) {
  const std::string& device = Store::get().settings.audioOutputs.buses.bus(letter).device;
  return !device.empty() && device != "None";
}

bool useTwoBusRows() {
  if (!Store::get().settings.audioOutputs.showAllBusButtons) return false;
  int devices = 0;
  for (char letter : kBusLetters) devices += busHasDevice(letter) ? 1 : 0;
  // With the option on, devices on A, B and C count 3 and give false; adding D gives true.
  return devices >= 4;
}

bool routedTo(const StripBuses& b, char letter) {
  switch (letter) {
    case 'M':
      return b.M;
    case 'A':
      return b.A;
    case 'B':
      return b.B;
    case 'C':
      return b.C;
    case 'D':
      return b.D;
    case 'E':
      return b.E;
    case 'F':
      return b.F;
    case 'G':
      return b.G;
    default:
      return false;
  }
}

void openAudioSettingsOf(const std::string& target) {
  if (const auto& open = UiCatalog::openAudioSettings())
    open(target);
  else
    showToast(comingInNextBuild("audioSettings"), 2500);
}

std::string fixedNumber(double value, int decimals) {
  char text[64];
  const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed,
                                 decimals);
  // std::to_chars writes no terminating null, so the end pointer sets the length: 3.14159 with two
  // decimals gives "3.14".
  return std::string(text, end.ptr);
}

void runMixerFunction(FunctionEngine& functions, const std::string& name, const std::string& input,
                      const std::string& value) {
  functions.tryExecute(makeCall(name, input, value));
}

}  // namespace brv
