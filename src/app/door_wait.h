// The doors' whole wait: the longest a remote caller's call waits at its
// door (the TCP API, the HTTP API, OSC, the calls that run later in a
// caller's name in turn with its own, a script's calls), counted from when
// the door took it. Whatever it waits for meanwhile (its turn behind other
// callers' heavy calls, the operator's work being kept by the way back's
// writer, a held GUI thread), it waits for all of it within this; past it a
// call the GUI thread has not taken up is answered busy and does not run
// (kCheckpointBusy, app/wayback/checkpoint.h, when it still waited for the
// writer). The doors' other bound, the longest one visit to a held GUI
// thread waits, is net::kGuiWaitMs (net/limits.h).
//
// Any thread.
#pragma once

#include <chrono>

namespace brv {

inline constexpr std::chrono::milliseconds kDoorsWholeWait{30000};
// The whole wait in force: kDoorsWholeWait unless a test set another.
std::chrono::milliseconds doorsWholeWait();
// Tests: another whole wait (resetCheckpoints puts kDoorsWholeWait back).
void setDoorsWholeWait(std::chrono::milliseconds wait);

}  // namespace brv
