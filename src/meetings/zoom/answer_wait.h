// Waiting for a short-lived child's answer (the plug-in's capability
// query) by what the child does, not by the wall clock alone: on a busy
// machine a child that is ready to run but not given a processor, or one
// stopped from outside, is still on its way to its answer, and the wait
// goes on; one that sleeps on nothing, or spins, is given up.
#pragma once

#include <QProcess>

namespace brv::zoom {

struct AnswerBounds {
  int idleMs = 5000;     // its time asleep on nothing the machine owes it
  int cpuMs = 5000;      // the processor time it used
  int wallMs = 120'000;  // the whole wait, whatever it did
  int stepMs = 50;       // how often it is looked at
};

// Waits until `child` has ended, true, or until a bound is passed, false
// (the child is left running: the caller ends it).
bool waitForAnswer(QProcess& child, const AnswerBounds& bounds = {});

}  // namespace brv::zoom
