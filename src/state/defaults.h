// Values that fresh state starts from beyond the record constructors: new
// identifiers, a new input, the settings of an overlay channel, the
// production of a new preset, a recorder and the settings of a first run.
#pragma once

#include <string>
#include <vector>

#include "state/app_settings.h"
#include "state/audio_strip.h"
#include "state/input_state.h"
#include "state/production_state.h"

namespace brv {

// A new random identifier: 36 lower-case characters in the layout of a
// version-4 UUID ("xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx", y one of 8, 9, a,
// b). A key, not a secret. Safe on any thread.
std::string uid();

// The bands a new equaliser starts with: none.
std::vector<EqBand> defaultEqBands();

// A new input of `type` with a fresh key, the given number and title, sound
// and picture flags from the type and ten layers at rest.
InputState defaultInput(const std::string& type, int number, const std::string& title);

// The settings of overlay channel `channel`, counted from 0: channels 0 to 7
// are the overlays ("Fade"), 8 and above the stinger channels ("Cut").
OverlaySettings defaultOverlaySettings(int channel);

// The production a new preset starts from: two "Blank" inputs (1 on
// program, 2 on preview), four transition buttons, sixteen overlay channel
// settings, effects for the master and buses A to G, five streaming
// destinations.
ProductionState defaultProduction();

// A recorder with the record's defaults and the given "enabled".
RecorderSettings defaultRecorder(bool enabled);

// The application settings of a first run. `documentsFolder` is the user's
// documents folder; the storage folder is that text followed by
// "/BrivaneStorage".
AppSettings defaultSettings(const std::string& documentsFolder);

// A streaming destination: the first of a list is a "Custom RTMP Server"
// with its own quality, the others are "None" and use the first one's
// quality.
StreamDestination defaultStreamDestination(bool first);

}  // namespace brv
