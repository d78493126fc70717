// SIGTERM and SIGINT end the event loop, so that stopping the program from a
// terminal or a service manager runs the orderly shutdown. The stop takes a
// bounded time whatever the GUI thread is doing: when that thread has not
// come back to its loop within kQuitAnswerMs of the signal (held by long
// work), or the orderly shutdown has not ended within kShutdownMs of its
// start, or a second signal comes, the program stops at once, ended by the
// signal's own default action. The Last Preset is then the one its writer
// wrote last (the autosave writes it shortly after each edit); the running
// marker stays, so the next start knows the stop was not a clean one.
#pragma once

#include <functional>

namespace brv {

inline constexpr int kQuitAnswerMs = 5000;
// The orderly shutdown finishes the recordings' files, which on a loaded
// machine takes a while: it is given a minute before the stop is forced.
inline constexpr int kShutdownMs = 60000;

void installQuitSignals();
// Runs `listener` on the GUI thread when a stop signal is served, before the
// event loops are told to end: work that would go on past them (a test
// script waiting in loops of its own) ends there. The id removes it.
int addQuitRequestListener(std::function<void()> listener);
void removeQuitRequestListener(int id);
// The event loop returned: the orderly shutdown runs from here.
void quitShutdownStarted();

}  // namespace brv
