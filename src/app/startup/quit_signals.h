// SIGTERM and SIGINT end the event loop, so that stopping the program from a
// terminal or a service manager runs the orderly shutdown.
#pragma once

namespace brv {

void installQuitSignals();

}  // namespace brv
