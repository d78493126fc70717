// Attaches the replay windows to the application: the six window ids, the
// compact controller after Replay input A's card, and the main window's
// replay panel. Run once when the replay module starts.
#pragma once

#include <QString>

class QWidget;

namespace brv {

struct FlyCamera;

namespace replayui {

void registerReplayWindows();
// The after-card hook: a compact controller for Replay input A's card.
QWidget* replayAfterCard(const std::string& key, QWidget* parent);
// Shows the replay panel in the main window's bottom area, or hides it
// when it is shown.
void toggleReplayPanel();
// Calibrates fly camera 1 from the last record of camera 1; a saved
// result replaces every record of camera 1.
void calibrateFlyCamera1(QWidget* parent);
// The packages the fly-through worker needs, as Debian names, and the
// window that says how to install them.
QString flyDebianPackages();
void openFlyPythonSetup(QWidget* parent);

}  // namespace replayui

}  // namespace brv
