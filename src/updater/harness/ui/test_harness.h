// The command-line test harness: a short while after start-up it runs a
// JavaScript file against the running application, with the test scripting
// object as the script's global "brv", prints tagged result lines on
// standard output, saves a snapshot of the main window and can then quit.
#pragma once

#include <QString>

class QWidget;

namespace brv {

class Engine;

// Does nothing when both `snapshot` and `script` are empty. Otherwise, 1.2 s
// after the event loop starts, evaluates the script ("[eval] ..."), then
// after `waitMs` saves the window to `snapshot` ("[snapshot] ...") and,
// when `quit` is set, ends the application: with exit code 1 when the
// script failed, else 0.
void startTestHarness(Engine& engine, QWidget& window, const QString& snapshot,
                      const QString& script, int waitMs, bool quit);

}  // namespace brv
