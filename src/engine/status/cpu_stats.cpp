/*
 * Turns running counters into percentages by comparing two snapshots. A sample reads the counters,
 * measures them against the previous snapshot and then replaces it, so the figures cover the time
 * between two calls. A figure whose counters were unreadable or did not advance enough leaves the
 * caller's variable untouched.
 */
#include "engine/status/cpu_stats.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>

namespace brv {

namespace {

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; }

}  // namespace

bool CpuStats::parseProcStat(const std::string& text, double& busy, double& total) {
  std::istringstream in(text);
  std::string label;
  // The label must match exactly: a line for one processor, such as "cpu0", is refused.
  if (!(in >> label) || label != "cpu") return false;
  // user nice system idle iowait irq softirq steal; older kernels stop early.
  double v[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  // The check for the line end is needed because >> skips newlines and would read on into the next
  // line.
  int read = 0;
  while (read < 8 && in.peek() != '\n' && (in >> v[read])) ++read;
  // Four numbers reach as far as idle; later ones that are absent count as 0.
  if (read < 4) return false;
  busy = v[0] + v[1] + v[2] + v[5] + v[6] + v[7];
  total = busy + v[3] + v[4];
  return true;
}

CpuStats::Snapshot CpuStats::snapshot() {
  Snapshot s;
  rusage usage{};
  if (getrusage(RUSAGE_SELF, &usage) == 0)
    s.processSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  std::ifstream file("/proc/stat");
  std::string line;
  if (file && std::getline(file, line)) s.machineValid = parseProcStat(line, s.busyTicks, s.totalTicks);
  s.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  return s;
}

unsigned CpuStats::sample(double& processPercent, double& systemPercent) {
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  const unsigned processors = online > 0 ? static_cast<unsigned>(online) : 1u;
  sampleFrom(snapshot(), processors, processPercent, systemPercent);
  return processors;
}

void CpuStats::sampleFrom(const Snapshot& now, unsigned processors, double& processPercent,
                          double& systemPercent) {
  // The first snapshot is compared with itself, so all differences are 0 and both checks below
  // fail.
  if (!started_) {
    previous_ = now;
    started_ = true;
  }
  const double wall = now.wallSeconds - previous_.wallSeconds;
  if (wall > 0.05) {
    const double n = processors < 2 ? 1.0 : static_cast<double>(processors);
    const double used = now.processSeconds - previous_.processSeconds;
    // Two seconds of processor time within one second on 8 processors give 25%.
    processPercent = std::clamp(100.0 * used / (wall * n), 0.0, 100.0);
  }
  if (previous_.machineValid && now.machineValid && now.totalTicks > previous_.totalTicks) {
    const double busy = now.busyTicks - previous_.busyTicks;
    systemPercent = std::clamp(100.0 * busy / (now.totalTicks - previous_.totalTicks), 0.0, 100.0);
  }
  previous_ = now;
}

}  // namespace brv
