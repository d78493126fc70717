// The Preview header's Waveform Monitor and Safe Area menus: one checkable
// entry per choice, the current one ticked; a pick is stored in the
// production's ui record without marking the production unsaved.
#pragma once

class QWidget;

namespace brv::guides {

// Run modally under `button`.
void waveformMenu(QWidget* button);
void safeAreaMenu(QWidget* button);

}  // namespace brv::guides
