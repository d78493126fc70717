// The presets' timed autosave kept quiet while a test counts what the way
// back holds. Once a test has started the presets the autosave runs for the
// rest of the process, and the Last Preset's state it keeps is a state of
// the way back's store like any other: a delay an earlier test's edit began
// could end during a later test, and this test's own edits would start one.
// While the value lives the autosave is a fresh one that waits an hour; it
// is put back as the program has it when the value goes. Make it before a
// hold of the presets' writer (held_checkpoints.h), which holds the writer
// of the autosave standing when the hold is made.
#pragma once

#include "app/autosave.h"
#include "app/presets.h"

namespace brv::test {

class QuietAutosave {
 public:
  QuietAutosave() { quiet(kHourMs, kHourMs); }
  ~QuietAutosave() { quiet(Autosave::kDelayMs, Autosave::kPeriodMs); }
  QuietAutosave(const QuietAutosave&) = delete;
  QuietAutosave& operator=(const QuietAutosave&) = delete;

 private:
  static constexpr int kHourMs = 3'600'000;
  static void quiet(int delayMs, int periodMs) {
    Presets::get().setAutosaveTimers(makeQtAutosaveTimer, makeThreadWriter());
    Presets::get().setAutosaveIntervals(delayMs, periodMs);
  }
};

}  // namespace brv::test
