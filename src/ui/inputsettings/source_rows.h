// The larger groups of the source section, each built into the section's
// layout with its refresh steps registered on the window.
#pragma once

#include <QString>
#include <string>

class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QVBoxLayout;

namespace brv {

class Engine;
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

// A row of the section (spacing 6) with a label of this width when given.
QHBoxLayout* addSourceRow(QVBoxLayout* box, const QString& label = QString(), int width = 70);
// Sets a check box with its signals blocked.
void checkQuietly(QCheckBox* box, bool on);
// Whether the combo box shows its list.
bool listOpen(QComboBox* combo);

// The Return Audio item of a call's stored "audioSource" ("BusC" shows as
// "Bus C").
QString returnAudioItem(const std::string& audioSource);

// The status text of a capture device input.
QString deviceInfoText(const InputState& s);
// Runs a named function for the input; failures are the engine's to log.
void runForInput(Engine& engine, const std::string& name, const std::string& key,
                 const std::string& value);

// The index of the item of `values` nearest to `v` (the first of equals).
int nearestIndex(const double* values, int count, double v);

}  // namespace brv
