/*
 * A detached thread reports how long the program has been in its current phase, and can end the
 * program at a bound. The thread running the work only stores a phase and its start time through
 * setProgressPhase; the watcher copies both under the same mutex at each wake-up and writes its
 * line after letting go. Phases can be set before or after watchProgress starts the thread, and
 * until the first one the phase reads "starting".
 */
#include "progress_watch.h"

#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace brv::test {

namespace {

using Clock = std::chrono::steady_clock;

// Never destroyed: the watcher thread may still read it while the program
// runs its exit handlers.
struct Progress {
  std::mutex mutex;
  std::string phase = "starting";
  Clock::time_point phaseSince = Clock::now();
  bool watching = false;
};

Progress& progress() {
  static Progress* p = new Progress;
  return *p;
}

// Gives -1 when the figure cannot be opened or parsed, which the test at the bound then counts as
// not busy.
double loadAverage() {
  double load = -1;
  if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &load) != 1) load = -1;
    std::fclose(f);
  }
  return load;
}

long seconds(Clock::duration d) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(d).count());
}

// Writes the whole line with one call, so that it never interleaves with
// another thread's output inside a line.
void writeLine(int fd, const std::string& line) {
  // A write that takes only part of the line is continued from the first byte not yet written; an
  // error drops the rest.
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

void watch(std::string program, int every, int bound) {
  ::pthread_setname_np(::pthread_self(), "brv-progress");
  const Clock::time_point start = Clock::now();
  const long processors = ::sysconf(_SC_NPROCESSORS_ONLN);
  for (long next = every;; next += every) {
    // The bound cuts the last wait short: with `every` 30 and `bound` 100 the wake-ups come at 30,
    // 60, 90 and 100 s. Counting from `start` keeps the time spent reporting from adding up.
    const long stop = bound > 0 && bound < next ? bound : next;
    std::this_thread::sleep_until(start + std::chrono::seconds(stop));
    std::string phase;
    long inPhase = 0;
    {
      std::lock_guard<std::mutex> lock(progress().mutex);
      phase = progress().phase;
      inPhase = seconds(Clock::now() - progress().phaseSince);
    }
    const double load = loadAverage();
    char head[256];
    std::snprintf(head, sizeof head, "[progress] %s: %ld s, ", program.c_str(),
                  seconds(Clock::now() - start));
    char tail[128];
    std::snprintf(tail, sizeof tail, " for %ld s; load %.1f on %ld processors\n", inPhase, load,
                  processors);
    if (bound > 0 && stop == bound) {
      const bool busy = load > double(processors);
      char why[512];
      std::snprintf(why, sizeof why,
                    "[progress] %s stopped at its bound of %d s, in %s: %s (load %.1f on %ld "
                    "processors); the figures above are all it measured. BRV_BENCH_BOUND=<seconds> "
                    "sets another bound, 0 none.\n",
                    program.c_str(), bound, phase.c_str(),
                    busy
                        ? "the machine was too busy to finish in time"
                        : "not finished although the machine was not overloaded, so it is stuck or "
                          "needs a longer bound",
                    load, processors);
      // Buffered figures must go out first, since the line below bypasses stdio and _Exit flushes
      // nothing.
      std::fflush(stdout);
      writeLine(STDOUT_FILENO, why);
      writeLine(STDERR_FILENO, why);
      std::_Exit(124);
    }
    writeLine(STDERR_FILENO, head + phase + tail);
  }
}

}  // namespace

void setProgressPhase(const std::string& phase) {
  std::lock_guard<std::mutex> lock(progress().mutex);
  progress().phase = phase;
  progress().phaseSince = Clock::now();
}

void watchProgress(const std::string& program, int everySeconds, int boundSeconds) {
  {
    // Test and set share one lock, so two callers at once start one thread. A call with
    // `everySeconds` of 0 or less starts nothing, not even the bound, and leaves a later call free
    // to start it.
    std::lock_guard<std::mutex> lock(progress().mutex);
    if (progress().watching || everySeconds <= 0) return;
    progress().watching = true;
  }
  std::thread(watch, program, everySeconds, boundSeconds).detach();
}

}  // namespace brv::test
