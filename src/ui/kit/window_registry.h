// Opening windows by id (see app/registries/dialog_registry.h), with the
// toast for ids that no feature registered, and the audio mixer in a window
// of its own.
#pragma once

#include <QString>

namespace brv {

class Engine;

// The text of the toast for an id nobody registered.
QString comingInNextBuild(const QString& id);
void openDialogByName(const QString& id);
void toggleDialogByName(const QString& id);
// The Settings window on a page, or the toast while no feature offers it.
void openSettings(const QString& page);
// A new "Audio Mixer" window with the mixer panel; closes the main window's
// bottom panel so the mixer is not shown twice.
void openAudioMixerWindow(Engine& engine);

}  // namespace brv
