// The Audio Settings dialog of one strip: an input, a bus or the Master,
// named by its key ("master", "bus:A".."bus:G" or an input's key). One
// dialog per key; every control writes the production at once, so the
// dialog has only Close.
#pragma once

#include <QString>
#include <string>

namespace brv {

class Engine;
class TabbedWindow;
struct Target;

// Opens the dialog of a key, or raises the one that is open. An input key
// without an input opens nothing.
void openAudioSettings(Engine& engine, const std::string& key);
// The open dialog of a key, or null.
TabbedWindow* audioSettingsWindow(const std::string& key);
// "Audio Settings - Master", "... - Bus B (Drums)", "... - <input title>".
QString audioSettingsTitle(const Target& target);

}  // namespace brv
