// Scheduling roles of worker threads and an absolute-deadline sleep.
#pragma once

#include <chrono>
#include <cstdint>

namespace brv {

enum class ThreadRole {
  Interactive = 0,  // ahead of ordinary work: frame producers and consumers
  Realtime = 1,     // real-time scheduling with a period: the audio thread
  // The GUI thread while a render thread draws the frames: it makes each
  // frame's plan, which the render thread waits for, so where raising is
  // allowed it runs beside the Encoding threads (or ahead, where the
  // process's priority already put it); else it is left as it is. Threads
  // it starts from then on begin at the ordinary priority, as before.
  Gui = 2,
  // Ahead of other programs' ordinary work, behind the Interactive threads:
  // an encoder's own threads, which must keep pace with the output even on
  // a busy machine but give way to the threads that make the pictures.
  Encoding = 3,
  // Behind the Interactive and Encoding threads: a media file's decode
  // thread and the threads its decoder starts, which keep pictures queued
  // ahead of the clock and so can wait while the pictures of the frame due
  // are made and encoded. With the right to raise threads it still runs
  // ahead of other programs' ordinary work; without it, when the others
  // stay at the process's priority, it goes a few steps below that.
  Decoding = 4,
  // Behind the Decoding threads: the decode of a file whose pictures only
  // a multiview shows, so that when the machine cannot keep up the
  // multiview's cells give way before the program and what records it.
  // A thread may go back to Decoding only where raising is allowed.
  MultiviewDecoding = 5,
};

// Applies the role to the calling thread. `periodMs` is used by Realtime
// only. Refusals by the system are ignored.
void setThreadRole(ThreadRole role, double periodMs);

// Whether a thread took the Gui role: one whose nice value something else
// set again takes the role again after it.
bool guiRoleTaken();

// Gives every thread of the process the nice value, and makes it the
// process's: the threads started from then on take it from the thread that
// starts them, and while it is above 0 (the process put behind other
// programs' work) no role raises a thread ahead of it. True when every
// thread took it.
bool setProcessNice(int nice);

// Gives the process's threads whose names begin with `prefix` the
// Interactive role: threads a library started for the work of an
// Interactive thread then run at the priority of the thread that waits for
// them. Refusals by the system are ignored.
void raiseThreadsNamed(const char* prefix);

// Blocks until `deadline`; returns at once when it has passed.
void sleepUntil(std::chrono::steady_clock::time_point deadline);

// The real-time constraint of a period, in a time base of numer/denom
// nanoseconds per unit: period, computation (a third) and constraint (two
// thirds), each capped at 4,000,000,000 units.
struct RealtimeConstraint {
  std::uint32_t period = 0;
  std::uint32_t computation = 0;
  std::uint32_t constraint = 0;
};
RealtimeConstraint realtimeConstraint(double periodMs, std::uint32_t numer, std::uint32_t denom);

}  // namespace brv
