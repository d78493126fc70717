// The modal "Streaming Quality" dialog: every value of one stream's quality
// and the settings all streams share.
#pragma once

#include <string>

#include "state/settings_streaming.h"

class QWidget;

namespace brv {

// Runs the dialog on `quality` (a preset's numbers first when `presetName`
// is a preset). Save: both are changed in place, the name becomes the
// preset with the saved numbers or a name made from them, and true is
// returned. Cancel: nothing changes, false.
bool runQualityDialog(QWidget* parent, StreamingQualitySettings& quality, std::string& presetName);

}  // namespace brv
