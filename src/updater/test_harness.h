// The command-line test harness: a snapshot of the main window after a
// delay, and quitting afterwards.
#pragma once

#include <QString>

class QWidget;

namespace brv {

void startTestHarness(QWidget& window, const QString& snapshot, const QString& script, int waitMs,
                      bool quit);

}  // namespace brv
