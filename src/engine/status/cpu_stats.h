// The CPU load of this process and of the machine, from the differences
// between two samples.
#pragma once

#include <string>

namespace brv {

class CpuStats {
 public:
  // One reading of the counters.
  struct Snapshot {
    double processSeconds = 0;  // user + system time of this process
    double busyTicks = 0;       // machine, all processors
    double totalTicks = 0;
    double wallSeconds = 0;  // steady clock
    bool machineValid = false;
  };

  // Updates `processPercent` (share of all processors) and `systemPercent`
  // from the time since the previous call, each only when its figures allow
  // (the first call changes neither); returns the number of processors.
  unsigned sample(double& processPercent, double& systemPercent);
  // The same from a given snapshot and processor count (tests).
  void sampleFrom(const Snapshot& now, unsigned processors, double& processPercent,
                  double& systemPercent);

  // The counters now.
  static Snapshot snapshot();
  // Busy and total ticks of the machine from the text of /proc/stat:
  // busy = user + nice + system + irq + softirq + steal, total = busy +
  // idle + iowait. False when the summary line is missing or malformed.
  static bool parseProcStat(const std::string& text, double& busy, double& total);

 private:
  Snapshot previous_;
  bool started_ = false;
};

}  // namespace brv
