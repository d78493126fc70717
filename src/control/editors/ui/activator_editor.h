// The activator editor ("Edit Activator"): one activator of the settings'
// list on a working copy, with MIDI learn of the message and of either end
// of the note range, the LED kind and a value picked from the kind's
// palette. OK stores it in one settings change and sends every activator's
// feedback again. An empty or unknown id adds one. Modal; GUI thread.
#pragma once

#include <string>

namespace brv {

void openActivatorEditor(const std::string& id);

}  // namespace brv
