// The display server can go away under the running program (an X server that
// stops, a remote desktop that ends). Qt's X11 platform then logs "The X11
// connection broke" and ends the process with exit(1) from inside the event
// loop, and exit runs the static destructors while the render, encoder and
// page threads still run: the engine's would join threads that reach Qt
// globals already destroyed, and the process crashes on its way out,
// losing the edits the Last Preset had not written yet. Instead, when the
// display is lost the program keeps what `keep` keeps (the operator's latest
// edits), says so in the log and ends at once with status 1; any other exit
// from inside the event loop also ends at once, with status 1.
#pragma once

#include <functional>

namespace brv {

// Call just before the event loop starts, after the log is open; `keep` runs
// on the GUI thread when the display is lost.
void leaveAtOnceOnExitFromTheLoop(std::function<void()> keep);
// The event loop returned: the orderly shutdown follows and a later exit
// runs as usual.
void eventLoopReturned();

}  // namespace brv
