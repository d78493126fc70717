// The larger groups of the source section, each built into the section's
// layout with its refresh steps registered on the window.
#pragma once

#include <QString>
#include <string>

class QVBoxLayout;

namespace brv {

class InputSettingsWindow;
struct InputState;

// Transport, marks, speed and (for lists) the item list of media inputs.
void buildMediaRows(InputSettingsWindow& window, QVBoxLayout* box, bool list);
// Address, navigation, page size and style sheet of web page inputs.
void buildBrowserRows(InputSettingsWindow& window, QVBoxLayout* box);
// Source, length, recording, speed and saving of video delay inputs.
void buildDelayRows(InputSettingsWindow& window, QVBoxLayout* box);
// Mode, connection and quality of video call inputs.
void buildCallRows(InputSettingsWindow& window, QVBoxLayout* box);

// The status text of a capture device input.
QString deviceInfoText(const InputState& s);
// Runs a named function for the input; failures are the engine's to log.
void runForInput(const std::string& name, const std::string& key, const std::string& value);

// The index of the item of `values` nearest to `v` (the first of equals).
int nearestIndex(const double* values, int count, double v);

}  // namespace brv
