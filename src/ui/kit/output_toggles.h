// The shared actions behind the output buttons: start or stop an output
// with the operator's safeguards, and the External output menu.
#pragma once

#include <QPoint>
#include <QString>

namespace brv {

class FunctionEngine;

// "Recording", "Streaming", "External", "ZiredAvazoz" or "PlayList".
void toggleOutput(FunctionEngine& functions, const QString& name);
void showExternalMenu(FunctionEngine& functions, const QPoint& globalPos);

// The operator confirmed the Recording Setup (by its gear or before a
// Record): no Record of this run asks for it again.
void noteRecordingSetupAccepted();
// Forgets that the Recording Setup was accepted in this run (tests).
void resetRecordingSetupAccepted();

}  // namespace brv
