// The status bar's warning that the Last Preset is not being written: shown
// while the last try failed, with its reason, and gone once a write
// succeeds again.
#pragma once

class QWidget;

namespace brv {

QWidget* makeLastPresetStatus(QWidget* parent);

}  // namespace brv
