#pragma once
// The loudness readout of the main window's status bar.
class QWidget;

namespace brv::insight {

// "S −23.0 LUFS" in the level's colour; a click opens the Loudness Meter.
QWidget* createLoudnessStatus(QWidget* parent);

}  // namespace brv::insight
