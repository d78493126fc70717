// Brivane's virtual audio devices on the sound server, made of its own
// modules: for each bus shown to other applications a null sink fed with
// the bus's sound ("brivane_<bus>_feed") and a source remapped from its
// monitor ("brivane_<bus>") that other applications record from; with the
// virtual inputs on, eight null sinks "Brivane Audio In 1".."8" that other
// applications play into and Brivane records from their monitors. Names,
// UIDs and the format come from the device table (vaudio_devices.h); each
// module carries its device's UID ("brivane.uid"), so a second instance
// uses the devices the first one shows instead of loading its own, and its
// owner's process id, so an instance removes only its own and those of
// instances that have died. Installed Audio In devices (vaudio_install.h)
// are never loaded twice and stay when the application quits.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "audio/pulse/vaudio_install.h"

namespace brv {
class AudioEngine;
class AudioRing;
struct AudioOutputsSettings;
}  // namespace brv

namespace brv::vaudio {

// The server's answer and the install file of its kind.
Status status();

// "Brivane Audio In " + (index + 1).
std::string inputName(int index);
// Accepts "Brivane Audio In n", n = 1..8 and nothing after it; `index` = n - 1.
bool parseInputName(const std::string& name, int& index);
// The sink name of a bus (0 = master, 1..7 = A..G) or of a virtual input.
std::string feedSinkName(int bus);
std::string busSourceName(int bus);
std::string inputSinkName(int index);
// The visibility mask of the settings: bit i for bus i, bit 8 the inputs.
int maskOf(const AudioOutputsSettings& settings);
// The mask of the modules this process has loaded.
int loadedMask();
// The mask of the devices this process uses: its own and those another
// instance or the install file provides.
int usedMask();
// True while the virtual input sinks exist on the server.
bool inputsAvailable();

// Follows the settings; a second call with the same settings changes
// nothing. GUI thread.
void applyDevices(AudioEngine& engine, const AudioOutputsSettings& settings);
// Stops the feeds and cables; `atExit` also unloads this process's modules.
void resetDevices(bool atExit);

// Records one virtual input into a 2-channel ring.
class InputCapture {
 public:
  InputCapture(int index, std::shared_ptr<AudioRing> ring);
  ~InputCapture();
  InputCapture(const InputCapture&) = delete;
  InputCapture& operator=(const InputCapture&) = delete;

  std::string error;
  bool ok = false;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace brv::vaudio
