// Shared pieces of the SDI data layer tests: injected clocks, a fresh
// layer per test, a production with a DeckLink input and a running output.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "../engine/engine_test_support.h"
#include "sdi/data/capture_log.h"
#include "sdi/data/clock.h"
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
    sdio::setMonotonicClock([this] { return ms.load(); });
    sdio::setWallClock([this](bool) { return wall.load(); });
  }
  ~SdiClock() {
    sdio::setMonotonicClock({});
    sdio::setWallClock({});
  }
  void advance(double d) {
    ms += d;
    wall += d;
  }
};

inline void resetSdi() {
  resetProduction();
  sdio::replaceSettings(sdio::SdiSettings{});
  sdio::resetRunClocks();
  sdio::setOnAir({});
  {
    std::lock_guard lock(sdio::outputsMutex());
    sdio::outputs().clear();
  }
  std::lock_guard lock(sdio::captureLogMutex());
  sdio::captureLog().clear();
}

inline sdio::Capture timecodeCapture(const char* text, bool recording = false) {
  sdio::Capture c;
  sdio::CapturedTimecode tc;
  tc.kind = "RP188 VITC1";
  tc.timecode = sdi::Timecode::parse(text);
  tc.recording = recording;
  c.timecodes.push_back(tc);
  return c;
}

inline sdio::Capture packetCapture(std::vector<sdi::Anc> packets) {
  sdio::Capture c;
  c.packets = std::move(packets);
  c.packetsRead = true;
  return c;
}

}  // namespace brv::test
