// A line on standard error at least every 30 s of a long program run, so
// that a reader can tell a slow run from a stuck one, and, for a
// benchmark, an end at a stated bound that says whether the machine was
// too busy for it.
#pragma once

#include <string>

namespace brv::test {

// What the program is doing now ("a test: Suite.Name", "the remote saves
// after one input renamed"), named in the progress lines from now on.
void setProgressPhase(const std::string& phase);

// Starts the watcher once (a second call changes nothing): every
// `everySeconds` it writes "[progress] <program>: <elapsed> s, <phase> for
// <s> s; load <1-minute load> on <n> processors" to standard error. With
// `boundSeconds` > 0, a program still running at the bound is ended with
// exit code 124 after a line on standard output and standard error that
// names the phase and says whether the machine was too busy (its load
// above its processor count) or the run is stuck at a quiet load.
void watchProgress(const std::string& program, int everySeconds, int boundSeconds);

}  // namespace brv::test
