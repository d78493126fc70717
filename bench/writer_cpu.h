// The processor time the presets' writer has used, in ms, read on the
// writer's own thread: its jobs run one at a time, so a job given now runs
// after every job before it and reads the clock they leave.
#pragma once

#include <atomic>
#include <memory>

#include "app/call_turns.h"
#include "app/presets.h"

namespace brv::bench {

inline double writerCpuMs() {
  auto ms = std::make_shared<std::atomic<double>>(0.0);
  Presets::get().writer().submit(
      [ms] {
        ms->store(threadCpuMs());
        return true;
      },
      [](bool) {});
  Presets::get().writer().waitIdle();
  return ms->load();
}

}  // namespace brv::bench
