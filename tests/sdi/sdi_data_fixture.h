// Shared pieces of the SDI data layer tests: injected clocks, a fresh
// layer per test, a production with a DeckLink input and a running output.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "../engine/engine_test_support.h"
#include "sdi/data/capture_log.h"
#include "sdi/data/clock.h"
#include "sdi/data/controls.h"
#include "sdi/data/house_clock.h"
#include "sdi/data/output_path.h"
#include "sdi/data/records.h"
#include "sdi/data/settings.h"

namespace brv::test {

// The monotonic clock and the wall clock in the test's hands.
// Atomic, so a playout thread may move it while others read it.
struct SdiClock {
  std::atomic<double> ms{1000000};
  std::atomic<double> wall{36000000};  // 10:00:00 local and UTC
  SdiClock() {
    sdidata::setMonotonicClock([this] { return ms.load(); });
    sdidata::setWallClock([this](bool) { return wall.load(); });
  }
  ~SdiClock() {
    sdidata::setMonotonicClock({});
    sdidata::setWallClock({});
  }
  void advance(double d) {
    ms += d;
    wall += d;
  }
};

inline void resetSdi() {
  resetProduction();
  sdidata::replaceSettings(sdidata::SdiSettings{});
  sdidata::resetRunClocks();
  sdidata::setOnAir({});
  {
    std::lock_guard lock(sdidata::outputsMutex());
    sdidata::outputs().clear();
  }
  // The caption lines an earlier test sent are kept for the teletext page.
  sdidata::captionClear();
  std::lock_guard lock(sdidata::captureLogMutex());
  sdidata::captureLog().clear();
}

inline sdidata::Capture timecodeCapture(const char* text, bool recording = false) {
  sdidata::Capture c;
  sdidata::CapturedTimecode tc;
  tc.kind = "RP188 VITC1";
  tc.timecode = sdi::Timecode::parse(text);
  tc.recording = recording;
  c.timecodes.push_back(tc);
  return c;
}

inline sdidata::Capture packetCapture(std::vector<sdi::Anc> packets) {
  sdidata::Capture c;
  c.packets = std::move(packets);
  c.packetsRead = true;
  return c;
}

}  // namespace brv::test
