// The Overlay Settings window: the sixteen overlay and stinger channels'
// settings on a working copy, written to the production on OK.
#pragma once

class QWidget;

namespace brv {

// Opens the window on `channel` (0-15; negative: the channel chosen last),
// or raises the open window on its own channel.
void openOverlaySettings(int channel);
// The open window, or null.
QWidget* overlaySettingsWindow();

}  // namespace brv
