// The Network Test window: runs the test through "NetworkTest", shows its
// last result rated against typical stream bit rates and this production's
// stream settings, and edits the test's settings.
#pragma once

#include <QString>

class QLabel;
class QPushButton;
class QWidget;

namespace brv {

class FunctionEngine;
struct NetTestResult;

// Opens the window, or closes it when it is open. Its buttons run their
// named functions through `functions`.
void openNetworkTest(FunctionEngine& functions);
// The open window, or null.
QWidget* networkTestWindow();
// The highest video + audio rate (kbps) among the streaming settings; 0 when none.
int streamKbps();
// The rating table and stream line for an upload of `upMbps` (rich text).
QString networkTestDetails(double upMbps, int streamKbps);
// Fills the window's button, result line and details from the tester.
void refreshNetworkTest(QPushButton* start, QLabel* result, QLabel* details);

}  // namespace brv
