// Busy cores for a benchmark: one spinning process per core this process
// may run on, as the other work of a busy machine (threads of the measured
// process would share its scheduling and hide what other processes do to
// it). Each loop ends when its time is up at the latest and is stopped by
// its process id when the loops go out of scope.
#pragma once

#include <chrono>
#include <vector>

#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace brv::bench {

class BusyLoops {
 public:
  // `loops` spinning processes, or one per core this process may run on
  // when it is not positive.
  explicit BusyLoops(std::chrono::seconds limit, int loops = 0) {
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    const int cores = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 4;
    const int count = loops > 0 ? loops : cores;
    for (int i = 0; i < count; ++i) {
      const pid_t pid = fork();
      if (pid == 0) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const time_t until = now.tv_sec + limit.count();
        volatile unsigned long n = 0;
        while (clock_gettime(CLOCK_MONOTONIC, &now) == 0 && now.tv_sec < until)
          for (int k = 0; k < 100000; ++k) n = n + 1;
        _exit(0);
      }
      if (pid > 0) loops_.push_back(pid);
    }
  }
  ~BusyLoops() {
    for (const pid_t pid : loops_) kill(pid, SIGKILL);
    for (const pid_t pid : loops_) waitpid(pid, nullptr, 0);
  }
  BusyLoops(const BusyLoops&) = delete;
  BusyLoops& operator=(const BusyLoops&) = delete;
  int count() const { return static_cast<int>(loops_.size()); }

 private:
  std::vector<pid_t> loops_;
};

}  // namespace brv::bench
